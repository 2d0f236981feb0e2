#pragma once

namespace Platform {

// Before anything asks where the user's folders are: where HOME is unset or empty (env -i,
// some cron and service setups), it is taken from the password database, so the settings
// and the cache are the user's own and not made in the filesystem's root. Nothing on
// Windows, whose profile folder does not come from the environment.
void prepareHomeFolder();

}
