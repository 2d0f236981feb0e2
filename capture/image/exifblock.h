#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Exif block of a JPEG, the contents of its APP1 marker: "Exif\0\0" and a small
// little-endian TIFF structure with the tags below and nothing else (no thumbnail).
namespace ExifBlock {

struct Fields
{
    std::string dateTimeOriginal;   // "YYYY:MM:DD HH:MM:SS", local time; empty: none
    std::string offsetTimeOriginal; // that time's offset from UTC, "+08:00"; only with the time
    std::string software;
    std::string model;              // empty: not known
};

// What one APP1 marker can hold.
inline constexpr std::size_t MaxBytes = 65533;

// Exif's ASCII tags are 7-bit: a field that is not printable ASCII is left out, never
// written as something a reader would show garbled; so is a model too long for one marker.
// Empty when there is nothing to write.
std::vector<std::uint8_t> build(const Fields &fields);

}
