#include "capture/session/secretmemory.h"

#include <sys/prctl.h>

namespace Platform {

void keepSecretsOutOfCoreDumps()
{
    // For good, not while "a" password is held: copies of it (Qt's, the terminal's) cannot
    // all be followed, and a core of this process is no loss.
    ::prctl(PR_SET_DUMPABLE, 0);
}

} // namespace Platform
