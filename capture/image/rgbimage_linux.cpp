#include "capture/image/rgbimage.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

void *RgbImage::allocatePixels(std::size_t bytes)
{
    void *pixels = nullptr;
    // A screen is written from its first row to its last straight after this: in 4 KiB
    // pages a 4000 x 3000 one takes up to 12,000 page faults, as much cpu time as its encoding.
    constexpr std::size_t HugePage = 2 * 1024 * 1024;
    if (bytes >= 4 * HugePage) {
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        pixels = std::aligned_alloc(HugePage, rounded);
        // A hint, and only for the huge pages the pixels fill: a last one they only begin
        // would be resident whole, up to 2 MiB more than the screen.
        if (pixels)
            madvise(pixels, bytes / HugePage * HugePage, MADV_HUGEPAGE);
    }
    if (!pixels)
        pixels = std::malloc(bytes ? bytes : 1);
    if (!pixels)
        throw std::bad_alloc();
    return pixels;
}
