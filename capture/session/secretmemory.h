#pragma once

namespace Platform {

// Called before a device password enters this process: from then on, for the rest of its
// life, no core dump of it is written (Linux: not dumpable; which also keeps other
// processes of the user from reading its memory through /proc). Where the system offers
// no such switch, nothing.
void keepSecretsOutOfCoreDumps();

}
