/*
 * Builds the block in two steps: each usable field becomes an Entry holding its finished value
 * bytes, then the entries are laid out as a first IFD and, when there is a time, an Exif IFD
 * behind it. Offsets count from the TIFF header, not from the "Exif" prefix, so the TIFF part is
 * assembled in its own vector and joined to the prefix last. Sizes are computed before anything is
 * written, so ifdSize, outside and writeIfd must agree on the layout.
 */
#include "capture/image/exifblock.h"

#include <algorithm>

namespace ExifBlock {

namespace {

enum Type : std::uint16_t { Ascii = 2, Long = 4, Undefined = 7 };

enum Tag : std::uint16_t {
    Model = 0x0110,
    Software = 0x0131,
    ExifIfdPointer = 0x8769,
    ExifVersion = 0x9000,
    DateTimeOriginal = 0x9003,
    OffsetTimeOriginal = 0x9011,
};

constexpr char Header[] = {'E', 'x', 'i', 'f', '\0', '\0'};
constexpr std::uint32_t FirstIfd = 8; // right after the TIFF header

struct Entry
{
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;
};

bool printableAscii(const std::string &text)
{
    return !text.empty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

Entry ascii(std::uint16_t tag, const std::string &text)
{
    std::vector<std::uint8_t> value(text.cbegin(), text.cend());
    // The terminating NUL is part of the value and is counted: "abc" gives a count of 4 and still
    // fits inside its entry.
    value.push_back(0);
    // Braces evaluate left to right, so the size is read before the vector is moved away.
    return Entry{tag, Ascii, std::uint32_t(value.size()), std::move(value)};
}

void put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    put16(out, std::uint16_t(v));
    put16(out, std::uint16_t(v >> 16));
}

// Values of more than four bytes go after the IFD, each at an even offset.
std::size_t outside(const Entry &e)
{
    // The size is rounded up to even: "abcd" with its NUL is 5 bytes and takes 6. Zero means the
    // value sits in the entry itself.
    return e.value.size() > 4 ? (e.value.size() + 1) & ~std::size_t(1) : 0;
}

std::size_t ifdSize(const std::vector<Entry> &entries)
{
    std::size_t size = 2 + 12 * entries.size() + 4;
    for (const Entry &e : entries)
        size += outside(e);
    return size;
}

// One IFD at `at` (from the TIFF header's start) and its values, with no IFD after it.
void writeIfd(std::vector<std::uint8_t> &tiff, std::uint32_t at, const std::vector<Entry> &entries)
{
    put16(tiff, std::uint16_t(entries.size()));
    // The first outside value starts right after the entry count, the 12-byte entries and the
    // closing next-IFD offset.
    std::uint32_t data = at + std::uint32_t(2 + 12 * entries.size() + 4);
    for (const Entry &e : entries) {
        put16(tiff, e.tag);
        put16(tiff, e.type);
        put32(tiff, e.count);
        if (outside(e)) {
            put32(tiff, data);
            data += std::uint32_t(outside(e));
        } else {
            std::uint8_t inline4[4] = {};
            std::copy(e.value.cbegin(), e.value.cend(), inline4);
            tiff.insert(tiff.end(), inline4, inline4 + 4);
        }
    }
    put32(tiff, 0);
    // Same order as above, or the offsets already written would point at the wrong values.
    for (const Entry &e : entries) {
        if (!outside(e))
            continue;
        tiff.insert(tiff.end(), e.value.cbegin(), e.value.cend());
        tiff.resize(tiff.size() + outside(e) - e.value.size());
    }
}

std::vector<std::uint8_t> layOut(const Fields &fields, bool withModel)
{
    // Each IFD's tags in ascending order, as TIFF wants them.
    std::vector<Entry> first, exif;
    if (withModel && printableAscii(fields.model))
        first.push_back(ascii(Model, fields.model));
    if (printableAscii(fields.software))
        first.push_back(ascii(Software, fields.software));
    if (printableAscii(fields.dateTimeOriginal)) {
        // OffsetTimeOriginal came with Exif 2.31: a reader looks for it from that version on.
        exif.push_back(Entry{ExifVersion, Undefined, 4, {'0', '2', '3', '1'}});
        exif.push_back(ascii(DateTimeOriginal, fields.dateTimeOriginal));
        if (printableAscii(fields.offsetTimeOriginal))
            exif.push_back(ascii(OffsetTimeOriginal, fields.offsetTimeOriginal));
        // A placeholder: the offset depends on the size of this IFD. It must stay the last entry,
        // since it is filled in through first.back().
        first.push_back(Entry{ExifIfdPointer, Long, 1, {}});
    }
    if (first.empty())
        return {};
    // The still empty pointer counts the same as its later four bytes. With the pointer alone, the
    // size is 2 + 12 + 4 = 18 and the Exif IFD starts at 26.
    const std::uint32_t exifAt = FirstIfd + std::uint32_t(ifdSize(first));
    if (!exif.empty()) {
        std::vector<std::uint8_t> pointer;
        put32(pointer, exifAt);
        first.back().value = pointer;
    }

    std::vector<std::uint8_t> block(Header, Header + sizeof Header);
    std::vector<std::uint8_t> tiff{'I', 'I'};
    put16(tiff, 42);
    put32(tiff, FirstIfd);
    writeIfd(tiff, FirstIfd, first);
    if (!exif.empty())
        writeIfd(tiff, exifAt, exif);
    block.insert(block.end(), tiff.cbegin(), tiff.cend());
    return block;
}

} // namespace

std::vector<std::uint8_t> build(const Fields &fields)
{
    std::vector<std::uint8_t> block = layOut(fields, true);
    if (block.size() > MaxBytes)
        block = layOut(fields, false);
    return block;
}

} // namespace ExifBlock
