#pragma once

#include "rgbimage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Reads a Windows bitmap file of any standard kind: 1, 4, 8, 16, 24 and 32 bits
// a pixel, palettes, bit fields, RLE4 and RLE8, top-down or bottom-up, and the
// OS/2 core header. Anything else, or a file whose data is shorter than its
// header says, gives nothing. Nothing large is allocated before the header and
// the file size agree.
namespace BitmapReader {

inline constexpr std::int64_t MaxPixels = 64LL * 1000 * 1000;
// The widest and tallest picture a JPEG file can hold.
inline constexpr std::int64_t MaxDimension = 65500;

// Called now and then with the offset before which the data will not be read again.
using Consumed = std::function<void(std::size_t end)>;

std::optional<RgbImage> decode(const std::uint8_t *data, std::size_t size, const Consumed &consumed = {});

}
