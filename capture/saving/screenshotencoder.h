#pragma once

#include "capture/saving/screenshotmetadata.h"
#include "capture/saving/saveformat.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

struct RgbImage;
class QThread;

// The files of one screen encoded on a thread of their own, so that the window keeps
// painting, and its keys keep working, while a large PNG or JPEG is written.
class ScreenshotEncoder : public QObject
{
    Q_OBJECT

public:
    struct Files
    {
        std::vector<std::uint8_t> jpeg, png; // each empty when not asked for or when it failed
        QString error;                      // set when one that was asked for failed
    };

    explicit ScreenshotEncoder(QObject *parent = nullptr);
    // Waits for an encoding under way: its pixels must not go while it reads them.
    ~ScreenshotEncoder() override;

    // Encodes `pixels`, the screen `picture` shows and keeps alive, in `format`; its
    // files come with finished(), on this object's thread. One encoding at a time. Each
    // file carries `metadata`.
    void start(const QImage &picture, const RgbImage &pixels, SaveFormat::Format format,
               const ScreenshotMetadata &metadata = {});
    bool isRunning() const { return m_thread != nullptr; }

signals:
    void finished(const ScreenshotEncoder::Files &files);

private:
    QThread *m_thread = nullptr;
};
