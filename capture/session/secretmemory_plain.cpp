#include "capture/session/secretmemory.h"

namespace Platform {

void keepSecretsOutOfCoreDumps()
{
    // Windows writes no core file of its own accord; a crash report (WER) is the user's to allow.
}

} // namespace Platform
