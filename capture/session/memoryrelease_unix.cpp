/*
 * Trims the heap through glibc's malloc_trim; without glibc it does nothing.
 */
#include "capture/session/memoryrelease.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Platform {

void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace Platform
