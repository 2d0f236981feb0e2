/*
 * Takes at least one byte from malloc, so a null result means failure.
 */
#include "capture/image/rgbimage.h"

#include <cstdlib>
#include <new>

void *RgbImage::allocatePixels(std::size_t bytes)
{
    void *pixels = std::malloc(bytes ? bytes : 1);
    if (!pixels)
        throw std::bad_alloc();
    return pixels;
}
