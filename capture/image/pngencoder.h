#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QImage;

// The lossless copy of a screen: a PNG that holds the device's pixels exactly, 8 bits a
// colour, no alpha. Qt's PNG writer; the JPEG's libjpeg settings do not apply here.
namespace PngEncoder {

struct Result
{
    std::vector<std::uint8_t> bytes; // empty when encoding failed
    QString error;
};

Result encode(const QImage &picture);

}
