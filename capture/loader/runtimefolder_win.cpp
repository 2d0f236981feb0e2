/*
 * Leaves the environment untouched: on Windows, preparing the runtime folder is a no-op.
 */
#include "capture/loader/runtimefolder.h"

namespace Platform {

void prepareRuntimeFolder()
{
}

} // namespace Platform
