#pragma once

#include "capture/image/jpegencoder.h"
#include "capture/image/pngencoder.h"
#include "capture/image/rgbimage.h"
#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotsaver.h"

#include <QImage>

#include <vector>

// A screen encoded as the files a format saves: the JPEG through libjpeg from the
// decoder's pixels, the PNG losslessly from the same pixels (`picture` shares them).
// Holds the bytes the files point to.
class ScreenFiles
{
public:
    // Raises the encoders' errors.
    ScreenFiles(const RgbImage &pixels, const QImage &picture, SaveFormat::Format format);
    ScreenFiles(const ScreenFiles &) = delete;
    ScreenFiles &operator=(const ScreenFiles &) = delete;

    const std::vector<ScreenshotSaver::File> &files() const { return m_files; }

private:
    JpegEncoder::Result m_jpeg;
    PngEncoder::Result m_png;
    std::vector<ScreenshotSaver::File> m_files;
};
