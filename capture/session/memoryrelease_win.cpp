/*
 * Asks the C runtime to release unused heap memory, ignoring the result.
 */
#include "capture/session/memoryrelease.h"

#include <malloc.h>

namespace Platform {

void releaseFreeMemory()
{
    _heapmin();
}

} // namespace Platform
