/*
 * Encodes a screen on a worker thread and hands the outcome back on this object's own thread.
 * start() builds one writer for each wanted file, and each writer puts a sink that checks the
 * shared call-off flag in front of its file. The worker leaves either parts or an exception in a
 * shared Files, which the finished handler reads once the thread has ended.
 */
#include "capture/saving/screenshotencoder.h"

#include "capture/image/jpegencoder.h"
#include "capture/saving/pngencoder.h"
#include "common/kestrixerror.h"

#include <QThread>

#include <memory>

namespace {

// Passes the bytes on until the encoding is called off.
class CallableOff final : public ByteSink
{
public:
    CallableOff(ByteSink &sink, const std::atomic_bool &calledOff) : m_sink(sink), m_calledOff(calledOff) {}
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        // False makes the encoder give up, as a failed write does. Relaxed order is enough because
        // the flag guards no other data.
        return !m_calledOff.load(std::memory_order_relaxed) && m_sink.write(data, size);
    }

private:
    ByteSink &m_sink;
    const std::atomic_bool &m_calledOff;
};

} // namespace

ScreenshotEncoder::ScreenshotEncoder(QObject *parent)
    : QObject(parent), m_calledOff(std::make_shared<std::atomic_bool>(false))
{
}

void ScreenshotEncoder::callOff()
{
    *m_calledOff = true;
}

ScreenshotEncoder::~ScreenshotEncoder()
{
    // A thread still set here means the finished handler has not run, and it cannot run once this
    // object is gone, so the thread is deleted directly.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ScreenshotEncoder::start(const QImage &picture, const RgbImage &pixels, SaveFormat::Format format,
                              const QString &folder, const QString &name, std::int32_t number,
                              const ScreenshotMetadata &metadata)
{
    // A call during an encoding is dropped without a signal.
    if (m_thread)
        return;
    auto files = std::make_shared<Files>();
    // The picture is copied in, not its pixels: it keeps them alive until the thread is done.
    m_thread = QThread::create([files, picture, &pixels, format, folder, name, number, metadata,
                                calledOff = m_calledOff] {
        // The writers refer to this lambda's captures, so they must not be kept after it returns.
        std::vector<ScreenshotSaver::File> wanted;
        if (SaveFormat::writesJpeg(format))
            wanted.push_back({QStringLiteral(".jpg"), {}, [&](ByteSink &file, QString &error) {
                                  CallableOff sink(file, *calledOff);
                                  std::string said;
                                  const bool done = JpegEncoder::encode(pixels, sink, metadata.exifBlock(), said);
                                  error = QString::fromLocal8Bit(said.c_str());
                                  return done;
                              }});
        if (SaveFormat::writesPng(format))
            wanted.push_back({QStringLiteral(".png"), {}, [&](ByteSink &file, QString &error) {
                                  CallableOff sink(file, *calledOff);
                                  return PngEncoder::encode(picture, sink, metadata, error);
                              }});
        try {
            files->parts = ScreenshotSaver::writeParts(folder, name, number, wanted);
        } catch (const std::bad_alloc &) {
            files->failure = std::make_exception_ptr(KestrixError(QStringLiteral("out of memory")));
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it travels to
            // the receiver as a value.
            files->failure = std::current_exception();
        }
    });
    connect(m_thread, &QThread::finished, this, [this, files] {
        m_thread->deleteLater();
        // Cleared before the signal, so that a slot already sees isRunning() as false.
        m_thread = nullptr;
        emit finished(*files);
    });
    m_thread->start();
}
