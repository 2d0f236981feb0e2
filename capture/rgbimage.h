#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A decoded screen, rows top to bottom, no padding. Each pixel is one 32-bit word
// 0xffRRGGBB in the machine's byte order: what a QImage of Format_RGB32 (and so the
// preview's pixmap) holds as it is, and what libjpeg-turbo reads as BGRX (XRGB on a
// big-endian machine). One buffer serves both.
struct RgbImage
{
    // Memory for a screen's pixels: a large one in huge pages where the system allows.
    static void *allocatePixels(std::size_t bytes);
    static void releasePixels(void *pixels) noexcept;

    // Every pixel is written by the decoder: the buffer is not cleared first.
    template <typename T>
    struct Uncleared : std::allocator<T>
    {
        template <typename U>
        struct rebind
        {
            using other = Uncleared<U>;
        };
        T *allocate(std::size_t n) { return static_cast<T *>(allocatePixels(n * sizeof(T))); }
        void deallocate(T *p, std::size_t) noexcept { releasePixels(p); }
        template <typename U>
        void construct(U *p) noexcept
        {
            ::new (static_cast<void *>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U *p, Args &&...args)
        {
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
        }
    };

    int width = 0;
    int height = 0;
    std::vector<std::uint32_t, Uncleared<std::uint32_t>> pixels;

    static constexpr std::uint32_t pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    }
    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; } // bytes a row
    const std::uint32_t *row(int y) const { return pixels.data() + static_cast<std::size_t>(width) * static_cast<std::size_t>(y); }
};
