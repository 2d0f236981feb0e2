#pragma once

#include "capture/image/bitmapreader.h"
#include "capture/image/mappedfile.h"

#include <QString>

#include <cstdint>

// What the user is told of a bitmap the reader refused.
namespace BitmapRefusal {

// A damaged bitmap or none at all: a Chinese sentence, then "Bitmap image is not valid".
QString invalidText();
// A bitmap of a kind Kestrix does not read: a Chinese sentence, then "This kind of bitmap
// is not supported".
QString unsupportedText();
// What the loader left at the bitmap's path when it is no file that may be read.
QString notAFileText(MappedFile::Refusal refusal);
// A whole bitmap of a screen larger than Kestrix handles, with its size and the limit.
QString tooLargeText(std::int64_t width, std::int64_t height);

// The screen, or the error the user is shown for the bitmap.
RgbImage decode(const std::uint8_t *data, std::size_t size, const BitmapReader::Consumed &consumed = {});

}
