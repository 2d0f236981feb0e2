#include "capture/image/pngencoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace PngEncoder {

Result encode(const QImage &picture)
{
    Result result;
    if (picture.isNull()) {
        result.error = QStringLiteral("Bitmap image is not valid");
        return result;
    }
    // Three bytes a pixel: the screen has no alpha, and a 32-bit picture's fourth byte is
    // whatever the loader put there.
    const QImage rgb = picture.format() == QImage::Format_RGB888 ? picture
                                                                 : picture.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rgb)) {
        result.error = writer.errorString();
        return result;
    }
    result.bytes.assign(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                        reinterpret_cast<const std::uint8_t *>(bytes.constData()) + bytes.size());
    return result;
}

} // namespace PngEncoder
