#pragma once
// Large screens of two kinds for the benches: photo-like (smooth colour with sensor noise,
// nearly every pixel different) and flat UI-like (a few colours in bands, boxes and rows
// of text-like marks). The simulated handheld's 44 colours are neither.
#include "capture/image/rgbimage.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Screens {

inline void put(RgbImage &image, int x, int y, int r, int g, int b)
{
    const auto c = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
    if (image.layout == RgbImage::Layout::Words) {
        image.row(y)[x] = RgbImage::pixel(c(r), c(g), c(b));
        return;
    }
    std::uint8_t *p = image.rowBytes(y) + 3 * std::size_t(x);
    p[0] = c(b);
    p[1] = c(g);
    p[2] = c(r);
}

inline RgbImage photo(int w, int h, RgbImage::Layout layout)
{
    RgbImage image(w, h, layout);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float r = 130 + 60 * std::cos(fx * 4 + fy * 11) + 20 * std::sin((fx + fy) * 57);
            const float g = 110 + 70 * std::sin(fy * 7 - fx * 5) + 25 * std::cos(fx * 31);
            const float b = 120 + 60 * std::sin(fx * 9 + fy * 3) + 30 * std::sin(fy * 23 + std::sin(fx * 40));
            put(image, x, y, int(r + noise(random)), int(g + noise(random)), int(b + noise(random)));
        }
    return image;
}

inline RgbImage flat(int w, int h, RgbImage::Layout layout)
{
    static const int palette[6][3] = {{240, 240, 240}, {255, 255, 255}, {200, 120, 40},
                                      {30, 30, 30},    {90, 160, 230},  {180, 180, 180}};
    RgbImage image(w, h, layout);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c = (x / 500 + y / 400) % 3 == 0 ? 1 : 0;
            if (y % 40 > 28 && y % 40 < 36 && (x * 7 / 13) % 9 < 6 && x % 500 > 20 && x % 500 < 420)
                c = 3; // text
            if (x % 500 < 8)
                c = 5; // borders
            if (y % 400 < 40)
                c = 2; // title bars
            if (y % 400 > 300 && y % 400 < 360 && x % 500 > 50 && x % 500 < 200)
                c = 4; // buttons
            put(image, x, y, palette[c][0], palette[c][1], palette[c][2]);
        }
    return image;
}

} // namespace Screens
