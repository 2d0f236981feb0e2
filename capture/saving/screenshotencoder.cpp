#include "capture/saving/screenshotencoder.h"

#include "capture/image/jpegencoder.h"
#include "capture/saving/pngencoder.h"

#include <QThread>

#include <memory>

ScreenshotEncoder::ScreenshotEncoder(QObject *parent) : QObject(parent) {}

ScreenshotEncoder::~ScreenshotEncoder()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ScreenshotEncoder::start(const QImage &picture, const RgbImage &pixels, SaveFormat::Format format,
                              const ScreenshotMetadata &metadata)
{
    if (m_thread)
        return;
    auto files = std::make_shared<Files>();
    // The picture is copied in, not its pixels: it keeps them alive until the thread is done.
    m_thread = QThread::create([files, picture, &pixels, format, metadata] {
        try {
            if (SaveFormat::writesJpeg(format)) {
                JpegEncoder::Result jpeg = JpegEncoder::encode(pixels, metadata.exifBlock());
                if (jpeg.bytes.empty())
                    files->error = QString::fromLocal8Bit(jpeg.error.c_str());
                files->jpeg = std::move(jpeg.bytes);
            }
            if (SaveFormat::writesPng(format) && files->error.isEmpty()) {
                PngEncoder::Result png = PngEncoder::encode(picture, metadata);
                files->error = png.error;
                files->png = std::move(png.bytes);
            }
        } catch (const std::bad_alloc &) {
            files->jpeg.clear();
            files->png.clear();
            files->error = QStringLiteral("out of memory");
        }
    });
    connect(m_thread, &QThread::finished, this, [this, files] {
        m_thread->deleteLater();
        m_thread = nullptr;
        emit finished(*files);
    });
    m_thread->start();
}
