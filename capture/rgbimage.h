#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded screen: 3 bytes a pixel (red, green, blue), rows top to bottom, no padding.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
    const std::uint8_t *row(int y) const { return pixels.data() + stride() * static_cast<std::size_t>(y); }
};
