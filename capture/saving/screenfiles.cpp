/*
 * Encodes a screen in the constructor, JPEG before PNG, and lists the results for the saver.
 */
#include "capture/saving/screenfiles.h"

#include "common/kestrixerror.h"

ScreenFiles::ScreenFiles(const RgbImage &pixels, const QImage &picture, SaveFormat::Format format)
{
    if (SaveFormat::writesJpeg(format)) {
        // Kept in a member before it is listed, because the file entry refers to these bytes;
        // empty bytes mean that encoding failed.
        m_jpeg = JpegEncoder::encode(pixels);
        if (m_jpeg.bytes.empty())
            throw KestrixError(QString::fromLocal8Bit(m_jpeg.error.c_str()));
        m_files.push_back({QStringLiteral(".jpg"), m_jpeg.bytes});
    }
    if (SaveFormat::writesPng(format)) {
        m_png = PngEncoder::encode(picture);
        if (m_png.bytes.empty())
            throw KestrixError(m_png.error);
        m_files.push_back({QStringLiteral(".png"), m_png.bytes});
    }
}
