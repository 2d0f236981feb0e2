#pragma once

#include "capture/saving/screenshotmetadata.h"
#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotsaver.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

struct RgbImage;
class QThread;

// The files of one screen encoded on a thread of their own, so that the window keeps
// painting, and its keys keep working, while a large PNG or JPEG is written. Each goes
// into its part file in the target folder as it is made: no encoded copy waits in memory.
class ScreenshotEncoder : public QObject
{
    Q_OBJECT

public:
    struct Files
    {
        ScreenshotSaver::Parts parts; // written, not yet named; empty when one failed
        std::exception_ptr failure;   // why they were not written: the saver's or the encoder's error
    };

    explicit ScreenshotEncoder(QObject *parent = nullptr);
    // Waits for an encoding under way: its pixels must not go while it reads them.
    ~ScreenshotEncoder() override;

    // Encodes `pixels`, the screen `picture` shows and keeps alive, in `format`, into the
    // parts of the screenshot `name` + `number` in `folder` (ScreenshotSaver::writeParts);
    // they come with finished(), on this object's thread, for ScreenshotSaver::save. One
    // encoding at a time. Each file carries `metadata`.
    void start(const QImage &picture, const RgbImage &pixels, SaveFormat::Format format, const QString &folder,
               const QString &name, std::int32_t number, const ScreenshotMetadata &metadata = {});
    bool isRunning() const { return m_thread != nullptr; }
    // Calls the encoding off: it stops at its next piece of file, and its parts go with it.
    void callOff();

signals:
    void finished(const ScreenshotEncoder::Files &files);

private:
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic_bool> m_calledOff;
};
