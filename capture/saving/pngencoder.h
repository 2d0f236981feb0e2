#pragma once

#include "capture/image/bytesink.h"
#include "capture/saving/screenshotmetadata.h"

#include <QString>

#include <cstdint>
#include <vector>

class QImage;

// The lossless copy of a screen: a PNG that holds the device's pixels exactly, 8 bits a
// colour, no alpha. libpng itself, at a fast setting: the JPEG's libjpeg settings do not
// apply here.
namespace PngEncoder {

// zlib's level and one fixed filter for every row: a tenth of libpng's default time
// (level 6, every filter tried on every row), and no larger on photo-like or flat screens.
inline constexpr int CompressionLevel = 2; // with the Up filter: a flat screen repeats downwards

struct Result
{
    std::vector<std::uint8_t> bytes; // empty when encoding failed
    QString error;
};

// With `metadata`, text chunks before the image data: "Creation Time" (ISO 8601 with the
// offset), "Software" and, when the model is known, "Source" (PNG's keyword for the device
// that made the image). The image data is the same with them or without them.
Result encode(const QImage &picture, const ScreenshotMetadata &metadata = {});

// The same file into `sink` as it is compressed, a piece at a time. False on failure, with
// the encoder's reason in `error`, or none when the sink stopped it (the sink knows why).
bool encode(const QImage &picture, ByteSink &sink, const ScreenshotMetadata &metadata, QString &error);

}
