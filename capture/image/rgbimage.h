#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A decoded screen, rows top to bottom, no padding, in one of two layouts. One buffer
// serves the preview and the encoder:
// - Words: each pixel one 32-bit word 0xffRRGGBB in the machine's byte order: what a
//   QImage of Format_RGB32 holds as it is, and what libjpeg-turbo reads as BGRX (XRGB on
//   a big-endian machine).
// - Bgr: three bytes a pixel, blue, green, red, as a 24-bit bitmap's rows are: what a
//   QImage of Format_BGR888 holds, and libjpeg-turbo reads as BGR. A quarter less memory
//   than words for the kind of large screen that is most often 24-bit.
struct RgbImage
{
    enum class Layout { Words, Bgr };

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
    Layout layout = Layout::Words;
    std::vector<std::uint32_t, Uncleared<std::uint32_t>> pixels; // Bgr: the rows' bytes, in words

    static constexpr std::uint32_t pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    }
    RgbImage() = default;
    RgbImage(int w, int h, Layout l) : width(w), height(h), layout(l)
    {
        pixels.resize((stride() * static_cast<std::size_t>(h) + 3) / 4);
    }
    std::size_t stride() const { return static_cast<std::size_t>(width) * (layout == Layout::Bgr ? 3 : 4); } // bytes a row
    std::uint8_t *rowBytes(int y)
    {
        return reinterpret_cast<std::uint8_t *>(pixels.data()) + stride() * static_cast<std::size_t>(y);
    }
    const std::uint8_t *rowBytes(int y) const { return const_cast<RgbImage *>(this)->rowBytes(y); }
    // Words only.
    std::uint32_t *row(int y) { return reinterpret_cast<std::uint32_t *>(rowBytes(y)); }
    const std::uint32_t *row(int y) const { return reinterpret_cast<const std::uint32_t *>(rowBytes(y)); }
    // One pixel as 0xffRRGGBB, in either layout.
    std::uint32_t at(int x, int y) const
    {
        if (layout == Layout::Words)
            return row(y)[x];
        const std::uint8_t *p = rowBytes(y) + 3 * static_cast<std::size_t>(x);
        return pixel(p[2], p[1], p[0]);
    }
};
