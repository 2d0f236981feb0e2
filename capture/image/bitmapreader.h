#pragma once

#include "capture/image/rgbimage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Reads a Windows bitmap file of any standard kind: 1, 4, 8, 16, 24 and 32 bits
// a pixel, palettes, bit fields, RLE4 and RLE8, top-down or bottom-up, and the
// OS/2 core header. Anything else is refused (a kind it knows of but does not read is
// told apart), and so is damaged pixel data: a file shorter than its header says, RLE runs or deltas past the picture's edge or its
// last row, a palette index past the palette's entries. Pixels that RLE skips on
// purpose (end of line, delta, early end) are palette entry 0. Nothing large is
// allocated before the header and the file size agree.
namespace BitmapReader {

inline constexpr std::int64_t MaxPixels = 64LL * 1000 * 1000;
// The widest and tallest picture a JPEG file can hold.
inline constexpr std::int64_t MaxDimension = 65500;

// The most of a file the reader ever needs: headers, a palette and the pixels of the
// largest screen at 4 bytes each (RLE takes at most 2), with room for row padding.
inline constexpr std::size_t MaxFileBytes = std::size_t(MaxPixels) * 4 + std::size_t(MaxDimension) * 4 + 64 * 1024;

// Called now and then with the offset before which the data will not be read again.
using Consumed = std::function<void(std::size_t end)>;

enum class Refusal {
    None,
    Invalid,  // not a bitmap of a kind this reads, or damaged
    TooLarge, // a whole bitmap, of a screen over MaxDimension or MaxPixels
    Unsupported, // a bitmap of a kind this does not read: 2 or 64 bits a pixel, JPEG or PNG
                 // inside, CMYK, OS/2's Huffman 1D or RLE24
};

struct Result
{
    std::optional<RgbImage> image; // nothing when refused
    Refusal refusal = Refusal::Invalid;
    std::int64_t width = 0, height = 0; // the screen's, once the file is known to hold all of it
};

Result read(const std::uint8_t *data, std::size_t size, const Consumed &consumed = {});

// The screen, or nothing whatever the reason.
std::optional<RgbImage> decode(const std::uint8_t *data, std::size_t size, const Consumed &consumed = {});

}
