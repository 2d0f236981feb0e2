#include "capture/saving/unsavedscreen.h"

#include "capture/image/jpegencoder.h"
#include "capture/saving/pngencoder.h"
#include "capture/image/rgbimage.h"
#include "common/kestrixerror.h"
#include "settings/counterlease.h"

#include <cstring>
#include <vector>

namespace UnsavedScreen {

namespace {

// The picture's pixels as the JPEG encoder reads them: a 24-bit screen three bytes a
// pixel, any other in words.
RgbImage pixelsOf(const QImage &picture)
{
    const bool bgr = picture.format() == QImage::Format_BGR888;
    const QImage source = bgr ? picture : picture.convertToFormat(QImage::Format_RGB32);
    RgbImage image(source.width(), source.height(), bgr ? RgbImage::Layout::Bgr : RgbImage::Layout::Words);
    // Rows are copied one at a time because QImage pads each scan line to four bytes: five BGR
    // pixels fill 15 bytes of a 16-byte line.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(image.rowBytes(y), source.constScanLine(y), image.stride());
    return image;
}

} // namespace

Result save(const QImage &picture, SaveFormat::Format format, const QString &folder, const QString &name,
            std::int32_t held, const ScreenshotMetadata &metadata)
{
    Result result;
    const auto next = CounterLease::take(held, result.unstored);
    if (!next)
        throw KestrixError(ScreenshotSaver::numbersExhaustedText());
    result.counter = *next;

    std::vector<ScreenshotSaver::File> files;
    if (SaveFormat::writesJpeg(format))
        files.push_back({QStringLiteral(".jpg"), {}, [&](ByteSink &sink, QString &error) {
                             std::string said;
                             const bool done = JpegEncoder::encode(pixelsOf(picture), sink, metadata.exifBlock(), said);
                             error = QString::fromLocal8Bit(said.c_str());
                             return done;
                         }});
    if (SaveFormat::writesPng(format))
        files.push_back({QStringLiteral(".png"), {}, [&](ByteSink &sink, QString &error) {
                             return PngEncoder::encode(picture, sink, metadata, error);
                         }});
    result.saved = ScreenshotSaver::save(folder, name, *next, files);
    if (result.saved.number != *next) {
        // Numbers taken by files already there are used up as well.
        result.counter = result.saved.number;
        CounterLease::raiseTo(result.saved.number, result.unstored);
    }
    return result;
}

}
