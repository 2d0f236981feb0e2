// libFuzzer target: the loader's bitmap bytes to a JPEG file in memory, the way a
// capture does it (decode into the preview's pixels, encode).
#include "capture/image/bitmapreader.h"
#include "capture/image/jpegencoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const BitmapReader::Result result = BitmapReader::read(data, size);
    const auto &image = result.image;
    // A picture exactly when nothing was refused; a screen called too large is one.
    if (bool(image) != (result.refusal == BitmapReader::Refusal::None))
        std::abort();
    if (result.refusal == BitmapReader::Refusal::TooLarge
        && result.width <= BitmapReader::MaxDimension && result.height <= BitmapReader::MaxDimension
        && result.width * result.height <= BitmapReader::MaxPixels)
        std::abort();
    if (!image)
        return 0;
    if (image->width != result.width || image->height != result.height)
        std::abort();
    if (image->width <= 0 || image->height <= 0
        || image->pixels.size() * 4 < image->stride() * std::size_t(image->height))
        std::abort();
    // Every pixel written: the buffer is not cleared before decoding. (A 24-bit screen's
    // rows are copied whole.)
    if (image->layout == RgbImage::Layout::Words)
        for (const std::uint32_t pixel : image->pixels)
            if (pixel >> 24 != 0xFF)
                std::abort();
    const JpegEncoder::Result jpeg = JpegEncoder::encode(*image);
    // A decoded screen always encodes: two markers at least, SOI first and EOI last.
    if (jpeg.bytes.size() < 4 || jpeg.bytes[0] != 0xFF || jpeg.bytes[1] != 0xD8
        || jpeg.bytes[jpeg.bytes.size() - 2] != 0xFF || jpeg.bytes.back() != 0xD9)
        std::abort();
    return 0;
}
