#include "capture/image/bitmapreader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

enum Compression : std::uint32_t {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiJpeg = 4,
    BiPng = 5,
    BiAlphaBitfields = 6,
    BiCmyk = 11,
    BiCmykRle8 = 12,
    BiCmykRle4 = 13,
};

// OS/2's version 2 header: its compression 3 and 4 are Huffman 1D and RLE24.
constexpr std::uint32_t Os2InfoSize = 64;

struct Reader
{
    const std::uint8_t *data;
    std::size_t size;

    bool has(std::size_t offset, std::size_t count) const
    {
        return offset <= size && count <= size - offset;
    }
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(data[at] | data[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const
    {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8
            | std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
    }
};

struct Rgb
{
    std::uint8_t r = 0, g = 0, b = 0;
};

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        const std::uint32_t bits = mask >> shift;
        // A mask with holes in it is not a standard bit field.
        max = (bits & (bits + 1)) == 0 ? bits : 0;
    }
    bool valid() const { return mask == 0 || max != 0; }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint8_t((v * 255 + max / 2) / max);
    }
};

struct Header
{
    std::int64_t width = 0;
    std::int64_t height = 0; // always positive here
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntrySize = 4;
    std::uint32_t masks[3] = {0, 0, 0};
};

// `unsupported` is set for a well-formed header of a kind this does not read.
std::optional<Header> readHeader(const Reader &in, bool &unsupported)
{
    if (!in.has(0, 18) || in.data[0] != 'B' || in.data[1] != 'M')
        return std::nullopt;
    Header h;
    const std::uint32_t infoSize = in.u32(14);
    if (infoSize == 12) {
        if (!in.has(14, 12))
            return std::nullopt;
        h.width = in.u16(18);
        h.height = in.u16(20);
        h.bpp = in.u16(24);
        h.paletteEntrySize = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        if (!in.has(14, infoSize))
            return std::nullopt;
        h.width = std::int32_t(in.u32(18));
        const std::int32_t height = std::int32_t(in.u32(22));
        h.topDown = height < 0;
        h.height = h.topDown ? -std::int64_t(height) : height;
        h.bpp = in.u16(28);
        h.compression = in.u32(30);
        h.imageSize = in.u32(34);
        h.colorsUsed = in.u32(46);
    } else {
        return std::nullopt;
    }
    h.paletteOffset = 14 + infoSize;

    const bool os2Compression = infoSize == Os2InfoSize && (h.compression == 3 || h.compression == 4);
    if (os2Compression || h.compression == BiJpeg || h.compression == BiPng || h.compression == BiCmyk
        || h.compression == BiCmykRle8 || h.compression == BiCmykRle4 || h.bpp == 2 || h.bpp == 64) {
        unsupported = true;
        return std::nullopt;
    }

    if (h.compression == BiBitfields || h.compression == BiAlphaBitfields) {
        if (h.bpp != 16 && h.bpp != 32)
            return std::nullopt;
        std::size_t maskAt = 14 + 40;
        if (infoSize == 40) {
            // The masks follow a plain info header.
            h.paletteOffset += h.compression == BiAlphaBitfields ? 16 : 12;
        } else if (infoSize < 52) {
            return std::nullopt;
        }
        if (!in.has(maskAt, 12))
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            h.masks[i] = in.u32(maskAt + 4 * i);
    } else if (h.compression == BiRle8) {
        if (h.bpp != 8 || h.topDown)
            return std::nullopt;
    } else if (h.compression == BiRle4) {
        if (h.bpp != 4 || h.topDown)
            return std::nullopt;
    } else if (h.compression != BiRgb) {
        return std::nullopt;
    }

    switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return std::nullopt;
    }
    if (h.width <= 0 || h.height <= 0)
        return std::nullopt;
    return h;
}

// A palette as the pixels its indexes stand for. An index past the entries the file
// holds stands for Missing, a pixel no decoded screen has (its top byte is never 0).
struct Palette
{
    static constexpr std::uint32_t Missing = 0;
    std::vector<std::uint32_t> pixels; // 1 << bpp of them
    std::uint32_t count = 0;           // the entries the file holds
    bool complete() const { return count == pixels.size(); }
};

std::optional<Palette> readPalette(const Reader &in, const Header &h)
{
    Palette palette;
    if (h.bpp > 8)
        return palette;
    const std::uint32_t full = 1u << h.bpp;
    // More entries than the depth can index change no pixel: the extra ones are ignored.
    palette.count = (h.colorsUsed == 0 || h.colorsUsed > full) ? full : h.colorsUsed;
    if (!in.has(h.paletteOffset, std::size_t(palette.count) * h.paletteEntrySize))
        return std::nullopt;
    palette.pixels.assign(full, Palette::Missing);
    for (std::uint32_t i = 0; i < palette.count; ++i) {
        const std::uint8_t *e = in.data + h.paletteOffset + i * h.paletteEntrySize;
        palette.pixels[i] = RgbImage::pixel(e[2], e[1], e[0]);
    }
    return palette;
}

std::uint32_t pixel(Rgb c)
{
    return RgbImage::pixel(c.r, c.g, c.b);
}

std::uint32_t *rowOf(RgbImage &image, std::int64_t fileRow, const Header &h)
{
    return image.row(int(h.topDown ? fileRow : h.height - 1 - fileRow));
}

// True when none of the row's pixels is one that a missing palette entry gave.
bool allInPalette(const std::uint32_t *row, std::int64_t w)
{
    std::uint32_t all = 0xFFFFFFFFu;
    for (std::int64_t x = 0; x < w; ++x)
        all &= row[x];
    return all >> 24 == 0xFF;
}

// Scales a masked channel to 8 bits through a table when the channel is narrow.
struct ChannelTable
{
    Channel channel;
    std::vector<std::uint8_t> table;

    explicit ChannelTable(const Channel &c) : channel(c)
    {
        if (c.max != 0 && c.max <= 0xFFFF) {
            table.resize(c.max + 1);
            for (std::uint32_t v = 0; v <= c.max; ++v)
                table[v] = std::uint8_t((std::uint64_t(v) * 255 + c.max / 2) / c.max);
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (!table.empty())
            return table[(pixel & channel.mask) >> channel.shift];
        return channel(pixel);
    }
};

// 32-bit rows in words rather than bytes where the machine's byte order is that of the file.
void bgrxRow(const std::uint8_t *src, std::uint32_t *dst, std::int64_t w)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::int64_t x = 0;
#ifdef __SSE2__
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= w; x += 4) {
            const __m128i bgrx = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_or_si128(bgrx, opaque));
        }
#endif
        for (; x < w; ++x) {
            std::uint32_t v;
            std::memcpy(&v, src + 4 * x, 4);
            dst[x] = 0xFF000000u | v;
        }
        return;
    }
    for (std::int64_t x = 0; x < w; ++x, src += 4)
        dst[x] = RgbImage::pixel(src[2], src[1], src[0]);
}

bool decodeUncompressed(const Reader &in, std::size_t offset, const Header &h,
                        const Palette &palette, RgbImage &image, const BitmapReader::Consumed &consumed)
{
    const std::size_t stride = std::size_t((h.width * h.bpp + 31) / 32) * 4;
    const bool fields = h.compression == BiBitfields || h.compression == BiAlphaBitfields;
    Channel r, g, b;
    if (fields) {
        r = Channel(h.masks[0]);
        g = Channel(h.masks[1]);
        b = Channel(h.masks[2]);
    } else if (h.bpp == 16) {
        r = Channel(0x7C00);
        g = Channel(0x03E0);
        b = Channel(0x001F);
    }
    if (!r.valid() || !g.valid() || !b.valid())
        return false;
    const ChannelTable rt(r), gt(g), bt(b);
    const std::int64_t w = h.width;
    // Every quarter megabyte or so, the rows read so far are given up.
    const std::int64_t rowsBetweenReports = std::max<std::int64_t>(1, std::int64_t(256 * 1024 / stride));

    for (std::int64_t row = 0; row < h.height; ++row) {
        if (consumed && row > 0 && row % rowsBetweenReports == 0)
            consumed(offset + std::size_t(row) * stride);
        const std::uint8_t *src = in.data + offset + std::size_t(row) * stride;
        const std::int64_t y = h.topDown ? row : h.height - 1 - row;
        if (h.bpp == 24) {
            std::memcpy(image.rowBytes(int(y)), src, std::size_t(w) * 3);
            continue;
        }
        std::uint32_t *const first = image.row(int(y));
        std::uint32_t *dst = first;
        auto store = [&dst](Rgb c) { *dst++ = pixel(c); };
        const std::uint32_t *const colours = palette.pixels.data();
        switch (h.bpp) {
        case 1:
            for (std::int64_t x = 0; x < w; ++x)
                *dst++ = colours[(src[x / 8] >> (7 - x % 8)) & 1];
            break;
        case 4:
            for (std::int64_t x = 0; x < w; ++x)
                *dst++ = colours[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
            break;
        case 8:
            for (std::int64_t x = 0; x < w; ++x)
                *dst++ = colours[src[x]];
            break;
        case 16:
            for (std::int64_t x = 0; x < w; ++x) {
                const std::uint32_t px = std::uint32_t(src[2 * x] | src[2 * x + 1] << 8);
                store(Rgb{rt(px), gt(px), bt(px)});
            }
            break;
        case 32:
            if (!fields) {
                bgrxRow(src, dst, w);
                break;
            }
            for (std::int64_t x = 0; x < w; ++x, src += 4) {
                const std::uint32_t px = std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8
                    | std::uint32_t(src[2]) << 16 | std::uint32_t(src[3]) << 24;
                store(Rgb{rt(px), gt(px), bt(px)});
            }
            break;
        }
        // A short palette: an index past its end is damage, not a colour.
        if (!palette.complete() && !allInPalette(first, w))
            return false;
    }
    return true;
}

bool decodeRle(const Reader &in, std::size_t offset, std::size_t end, const Header &h,
               const Palette &palette, RgbImage &image)
{
    // Pixels that the stream skips (deltas, early ends of line or of the bitmap) take
    // palette entry 0, as in a zero-filled bitmap of that palette. Anything that would
    // paint or move past the picture's edge or its last row is damage, and so is an index
    // past the palette's entries.
    std::fill(image.pixels.begin(), image.pixels.end(), palette.pixels[0]);
    const bool four = h.compression == BiRle4;
    const std::int64_t w = h.width;
    std::int64_t x = 0, row = 0;
    std::size_t at = offset;
    const auto known = [&palette](unsigned index) { return index < palette.count; };
    for (;;) {
        if (at + 2 > end)
            return row >= h.height; // an end-of-bitmap may be left out after the last row
        const std::uint8_t count = in.data[at], value = in.data[at + 1];
        at += 2;
        if (count > 0) {
            if (row >= h.height || x + count > w)
                return false;
            const unsigned a = four ? value >> 4 : value, b = four ? value & 0xF : value;
            if (!known(a) || (count > 1 && !known(b)))
                return false;
            std::uint32_t *dst = rowOf(image, row, h) + x;
            for (int i = 0; i < count; ++i)
                dst[i] = palette.pixels[i % 2 == 0 ? a : b];
            x += count;
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (at + 2 > end)
                return false;
            x += in.data[at];
            row += in.data[at + 1];
            at += 2;
            // Just past the last pixel is where a picture ends; beyond it is not.
            if (x > w || row > h.height || (row == h.height && x > 0))
                return false;
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > end)
                return false;
            if (row >= h.height || x + value > w)
                return false;
            std::uint32_t *dst = rowOf(image, row, h) + x;
            for (int i = 0; i < value; ++i) {
                const std::uint8_t byte = in.data[at + std::size_t(four ? i / 2 : i)];
                const unsigned index = four ? ((i % 2 == 0) ? byte >> 4 : byte & 0xF) : byte;
                if (!known(index))
                    return false;
                dst[i] = palette.pixels[index];
            }
            x += value;
            at += (bytes + 1) & ~std::size_t(1);
        }
    }
}

} // namespace

namespace BitmapReader {

Result read(const std::uint8_t *data, std::size_t size, const Consumed &consumed)
{
    Result result;
    const Reader in{data, size};
    bool unsupported = false;
    const auto header = readHeader(in, unsupported);
    if (unsupported)
        result.refusal = Refusal::Unsupported;
    if (!header)
        return result;
    const Header &h = *header;
    const std::size_t offset = in.u32(10);
    const auto palette = readPalette(in, h);
    if (!palette)
        return result;

    const bool rle = h.compression == BiRle8 || h.compression == BiRle4;
    std::size_t rleEnd = size;
    if (rle) {
        if (h.imageSize != 0) {
            if (!in.has(offset, h.imageSize))
                return result;
            rleEnd = offset + h.imageSize;
        }
        // A run of two bytes paints 255 pixels at most: a few bytes of RLE cannot honestly
        // describe a huge screen, and must not make us allocate for one.
        if (offset >= rleEnd || std::uint64_t(h.width * h.height) > std::uint64_t(rleEnd - offset) * 128)
            return result;
    } else {
        const std::uint64_t stride = std::uint64_t((h.width * h.bpp + 31) / 32) * 4;
        if (offset > size || std::uint64_t(h.height) > (size - offset) / stride)
            return result;
    }

    // Only a file that holds the whole of a screen too large is called one.
    result.width = h.width;
    result.height = h.height;
    if (h.width > MaxDimension || h.height > MaxDimension || h.width * h.height > MaxPixels) {
        result.refusal = Refusal::TooLarge;
        return result;
    }

    // A 24-bit screen keeps its own rows' layout: copied, not widened.
    RgbImage image(int(h.width), int(h.height), h.bpp == 24 && !rle ? RgbImage::Layout::Bgr : RgbImage::Layout::Words);
    const bool ok = rle ? decodeRle(in, offset, rleEnd, h, *palette, image)
                        : decodeUncompressed(in, offset, h, *palette, image, consumed);
    if (!ok)
        return result;
    result.refusal = Refusal::None;
    result.image = std::move(image);
    return result;
}

std::optional<RgbImage> decode(const std::uint8_t *data, std::size_t size, const Consumed &consumed)
{
    return std::move(read(data, size, consumed).image);
}

} // namespace BitmapReader
