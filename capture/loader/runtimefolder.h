#pragma once

namespace Platform {

// Before the application starts: where XDG_RUNTIME_DIR is unset, points it at a private
// folder of the user's own, so Qt does not warn on every start and a capture's working
// folder can be made there. Nothing on Windows.
void prepareRuntimeFolder();

}
