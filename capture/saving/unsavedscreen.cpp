#include "capture/saving/unsavedscreen.h"

#include "capture/image/rgbimage.h"
#include "capture/saving/screenfiles.h"
#include "common/kestrixerror.h"
#include "settings/counterlease.h"

#include <cstring>

namespace UnsavedScreen {

namespace {

// The picture's pixels as the JPEG encoder reads them: a 24-bit screen three bytes a
// pixel, any other in words.
RgbImage pixelsOf(const QImage &picture)
{
    const bool bgr = picture.format() == QImage::Format_BGR888;
    const QImage source = bgr ? picture : picture.convertToFormat(QImage::Format_RGB32);
    RgbImage image(source.width(), source.height(), bgr ? RgbImage::Layout::Bgr : RgbImage::Layout::Words);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.rowBytes(y), source.constScanLine(y), image.stride());
    return image;
}

} // namespace

Result save(const QImage &picture, SaveFormat::Format format, const QString &folder, const QString &name,
            std::int32_t held)
{
    Result result;
    const auto next = CounterLease::take(held, result.unstored);
    if (!next)
        throw KestrixError(ScreenshotSaver::numbersExhaustedText());
    result.counter = *next;

    // The decoder's own buffer is not at hand here: the encoder reads a copy.
    const ScreenFiles encoded(pixelsOf(picture), picture, format);
    result.saved = ScreenshotSaver::save(folder, name, *next, encoded.files());
    if (result.saved.number != *next) {
        // Numbers taken by files already there are used up as well.
        result.counter = result.saved.number;
        CounterLease::raiseTo(result.saved.number, result.unstored);
    }
    return result;
}

}
