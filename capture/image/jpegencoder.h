#pragma once

#include "capture/image/bytesink.h"
#include "capture/image/rgbimage.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Encodes a screen as one baseline JFIF file through libjpeg: its defaults,
// then the floating-point DCT, then quality 90 with baseline tables forced.
namespace JpegEncoder {

inline constexpr int Quality = 90;

struct Result
{
    std::vector<std::uint8_t> bytes; // empty on failure
    std::string error;               // libjpeg's message on failure
};

// `exif`, when given, is written as an APP1 marker right after the JFIF header (see
// ExifBlock); the coded image is the same byte for byte with it or without it.
Result encode(const RgbImage &image, std::span<const std::uint8_t> exif = {});

// The same file into `sink` as it is coded, a piece at a time. False on failure, with
// libjpeg's message in `error`, or none when the sink stopped it (the sink knows why).
bool encode(const RgbImage &image, ByteSink &sink, std::span<const std::uint8_t> exif, std::string &error);

}
