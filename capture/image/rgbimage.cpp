/*
 * Frees pixel buffers with std::free, so allocatePixels must return compatible memory.
 */
#include "capture/image/rgbimage.h"

#include <cstdlib>

void RgbImage::releasePixels(void *pixels) noexcept
{
    std::free(pixels);
}
