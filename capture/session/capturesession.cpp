#include "capture/session/capturesession.h"

#include "capture/image/jpegencoder.h"
#include "capture/image/mappedfile.h"
#include "capture/image/pngencoder.h"
#include "capture/platform/platform.h"
#include "capture/saving/bitmaprefusal.h"
#include "capture/saving/screenshotsaver.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/counterlease.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

// Below this many password tries both loaders refuse, and a device is near wiping itself.
constexpr int MinPasswordTries = 3;

} // namespace

CaptureSession::CaptureSession(CaptureTarget &target, PasswordPrompt prompt, QObject *parent)
    : QObject(parent), m_target(target), m_prompt(std::move(prompt))
{
    qRegisterMetaType<CaptureSession::Saved>();
    qRegisterMetaType<CaptureSession::Failure>();
}

CaptureSession::~CaptureSession()
{
    stop();
}

bool CaptureSession::start()
{
    if (m_running)
        return false;
    m_running = true;
    // A device given for this capture is the one captured or told missing: no other is
    // listed and taken in its place, and it is not remembered.
    m_listed = !m_givenPin.isEmpty();
    QString pin = m_givenPin;
    if (pin.isEmpty())
        guarded(Failure::Step::Settings, [&] { pin = DeviceChoice::remembered(); });
    capture(pin);
    return true;
}

void CaptureSession::capture(const QString &pin)
{
    m_pin = pin;
    if (tooFewTriesKnown(m_pin)) {
        fail(Failure::Kind::Message, Failure::Step::Loader, FailureCause::Cause::TooFewTries, tooFewTriesKnownText());
        finish();
        return;
    }
    // A device known to want a password is asked for it first: an empty one would cost a try.
    bool askFirst = false;
    guarded(Failure::Step::Settings, [&] { askFirst = !m_lock.password.isSetFor(m_pin) && DevicePassword::deviceAsked(m_pin); });
    if (askFirst && !askPassword({PasswordRequest::Why::AskedBefore})) {
        finish();
        return;
    }
    startRun();
}

void CaptureSession::stop()
{
    releaseRun();
    m_lock.password.wipe();
    m_running = false;
}

bool CaptureSession::tooFewTriesKnown(const QString &pin) const
{
    return std::any_of(m_lock.tooFewTries.cbegin(), m_lock.tooFewTries.cend(),
                       [&](const QString &known) { return DevicePassword::sameDevice(known, pin); });
}

bool CaptureSession::cancel()
{
    if (!m_running || !m_run)
        return false;
    releaseRun(); // ends the loader's whole group, removes the working folder
    emit cancelled();
    finish();
    return true;
}

QString CaptureSession::tooFewTriesKnownText()
{
    return QStringLiteral("加载工具先前已说过，这台设备剩下的密码机会不到 3 次。Kestrix 这次没有运行加载工具，"
                          "也没有问密码，没有用掉任何机会。请先用设备厂商的桌面软件解锁设备，然后重新打开 Kestrix 再抓图。");
}

void CaptureSession::startRun()
{
    m_run = new LoaderRun(this);
    // Another device's password is never sent: it would spend one of this device's tries.
    m_runHadPassword = m_lock.password.isSetFor(m_pin);
    connect(m_run, &LoaderRun::output, this, &CaptureSession::output);
    connect(m_run, &LoaderRun::finished, this, &CaptureSession::loaderFinished);
    if (!guarded(Failure::Step::Start, [&] { m_run->start(m_timeoutMs, m_runHadPassword ? m_lock.password.secret() : QString(), m_pin); }))
        finish();
}

bool CaptureSession::askPassword(const PasswordRequest &request)
{
    PasswordAnswer answer = m_prompt ? m_prompt(request) : PasswordAnswer{};
    switch (answer.choice) {
    case PasswordAnswer::Choice::Cancel:
        return false;
    case PasswordAnswer::Choice::WithoutPassword:
        // Offered only before the loader runs; after a run the device wants one.
        if (request.why != PasswordRequest::Why::AskedBefore)
            return false;
        m_lock.password.wipe();
        m_lock.accepted = false;
        return true;
    case PasswordAnswer::Choice::Password:
        break;
    }
    if (answer.password.isEmpty())
        return false; // nothing typed is no password to send
    if (!LoaderRun::canPass(answer.password)) {
        answer.password.fill(QChar(u'\0'));
        fail(Failure::Kind::Message, Failure::Step::Password, FailureCause::Cause::None,
             QStringLiteral("这个密码里有本机的代码页表示不了的字符，加载工具收不到原样的密码。"
                            "Kestrix 没有把它发给设备，没有用掉密码机会。"));
        return false;
    }
    m_lock.password.set(answer.password, m_pin);
    m_lock.accepted = false;
    return true;
}

void CaptureSession::askAgain(const FailureCause::Diagnosis &diagnosis, const QString &details)
{
    releaseRun();
    guarded(Failure::Step::Settings, [&] { DevicePassword::setDeviceAsked(true, m_pin); });
    if (diagnosis.triesLeft >= 0 && diagnosis.triesLeft < MinPasswordTries) {
        // The loader counted them: one more wrong password could wipe the device.
        m_lock.tooFewTries << m_pin;
        m_lock.password.wipe();
        failLoader(FailureCause::Diagnosis{FailureCause::Cause::TooFewTries, diagnosis.triesLeft, QString(), -1}, details);
        finish();
        return;
    }
    PasswordRequest request;
    request.triesLeft = diagnosis.triesLeft;
    if (m_runHadPassword) {
        m_lock.password.wipe();
        request.why = PasswordRequest::Why::Rejected;
    } else {
        request.why = PasswordRequest::Why::Wanted;
        request.triedEmpty = diagnosis.cause == FailureCause::Cause::PasswordRejected;
    }
    // Only the user's OK sends a password; Cancel ends the capture with nothing more sent.
    if (askPassword(request))
        startRun();
    else
        finish();
}

void CaptureSession::loaderFinished(LoaderRun::Outcome outcome)
{
    emit outputEnded();
    const QString bitmap = m_run->bitmapPath();
    // Whatever goes wrong, the user is offered what the loader said during this capture.
    const QString details = m_run->outputText();
    const FailureCause::Diagnosis diagnosis = FailureCause::diagnose(outcome, m_run->exitStatus(), details, m_timeoutMs);
    switch (outcome) {
    case LoaderRun::Outcome::BitmapReady: {
        std::optional<Saved> done;
        QString unstored;
        Failure::Step step = Failure::Step::Bitmap;
        guarded(step, [&] { done = save(bitmap, step, unstored); }, details);
        if (done) {
            emit saved(*done);
            // Saved all the same: only the number's record is behind.
            if (!unstored.isEmpty())
                fail(Failure::Kind::Error, Failure::Step::Settings, FailureCause::Cause::None,
                     QStringLiteral("截图已保存：%1\n但它的编号没能存进设置，下次启动 Kestrix 时编号可能从较早的数接着数"
                                    "（已有的文件不会被覆盖）。\n")
                             .arg(QDir::toNativeSeparators(done->path))
                         + unstored);
        }
        if (m_runHadPassword)
            m_lock.accepted = true;
        else
            guarded(Failure::Step::Settings, [&] { DevicePassword::setDeviceAsked(false, m_pin); });
        break;
    }
    case LoaderRun::Outcome::StartFailed:
        fail(Failure::Kind::Message, Failure::Step::Start, diagnosis.cause, QStringLiteral("Error on CreateProcess()"), details);
        break;
    case LoaderRun::Outcome::PipeFailed:
        fail(Failure::Kind::Message, Failure::Step::Start, diagnosis.cause, QStringLiteral("Error On CreatePipe()"), details);
        break;
    case LoaderRun::Outcome::NoBitmap:
    case LoaderRun::Outcome::TimedOut:
    case LoaderRun::Outcome::PasswordPrompt:
        if (FailureCause::isPassword(diagnosis.cause)) {
            askAgain(diagnosis, details);
            return;
        }
        if (diagnosis.cause == FailureCause::Cause::TooFewTries)
            m_lock.tooFewTries << m_pin;
        // Several devices and none named, or the named one gone: the listing tells which.
        if (diagnosis.cause == FailureCause::Cause::NoDevice && !m_listed && LoaderRun::canListDevices()) {
            listDevices(details);
            return;
        }
        failLoader(diagnosis, details);
        break;
    }
    finish();
}

void CaptureSession::listDevices(const QString &notFoundDetails)
{
    releaseRun();
    m_listed = true;
    m_notFoundDetails = notFoundDetails;
    m_run = new LoaderRun(this);
    connect(m_run, &LoaderRun::output, this, &CaptureSession::output);
    connect(m_run, &LoaderRun::finished, this, &CaptureSession::listingFinished);
    if (!guarded(Failure::Step::Start, [&] { m_run->startListing(m_timeoutMs); }))
        finish();
}

void CaptureSession::listingFinished()
{
    emit outputEnded();
    const QString listing = m_run->outputText();
    const QString details = m_notFoundDetails + listing;
    releaseRun();
    DeviceChoice::Next next = DeviceChoice::afterNotFound(m_pin, DeviceList::parse(listing));
    QString chosen = next.pin;
    if (next.step == DeviceChoice::Next::Step::Ask && m_devicePrompt) {
        const std::optional<QString> answer = m_devicePrompt(next.request);
        if (!answer) { // Cancel: nothing more is sent
            finish();
            return;
        }
        const auto listed = std::find_if(next.request.devices.cbegin(), next.request.devices.cend(),
                                         [&](const Device &d) { return DeviceList::samePin(d.pin, *answer); });
        if (listed != next.request.devices.cend())
            chosen = listed->pin;
    }
    if (chosen.isEmpty()) {
        failLoader(FailureCause::Diagnosis{FailureCause::Cause::NoDevice, -1, QString(), -1}, details);
        finish();
        return;
    }
    guarded(Failure::Step::Settings, [&] {
        DeviceChoice::remember(chosen);
        DevicePassword::deviceChosen(chosen);
    });
    capture(chosen);
}

CaptureSession::Saved CaptureSession::save(const QString &bitmapPath, Failure::Step &step, QString &unstored)
{
    std::optional<RgbImage> image;
    {
        // Mapped, not read: the file's pages leave memory as the decoder passes them.
        MappedFile file(std::filesystem::path(bitmapPath.toStdU16String()));
        image = BitmapRefusal::decode(file.data(), file.size(), [&file](std::size_t end) { file.release(end); });
    }

    // One buffer of pixels: the picture handed on (a preview's pixmap, the clipboard's
    // picture) shares it as it is, and the encoder reads it.
    auto *pixels = new RgbImage(std::move(*image));
    const QImage picture(static_cast<const uchar *>(pixels->rowBytes(0)), pixels->width, pixels->height,
                         qsizetype(pixels->stride()),
                         pixels->layout == RgbImage::Layout::Bgr ? QImage::Format_BGR888 : QImage::Format_RGB32,
                         [](void *owned) { delete static_cast<RgbImage *>(owned); }, pixels);
    emit decoded(picture);

    // Taken from the stored counter at this moment, under the lock every copy shares, and
    // stored before the file is written: a capture that cannot be saved still uses up its
    // number. A store that cannot be written (a read-only configuration folder) loses no
    // screenshot: the file is saved all the same, under a number no file holds yet. A
    // target that keeps its own counter leaves the stored one alone.
    step = Failure::Step::Saving;
    const auto next = m_target.storesCounter() ? CounterLease::take(m_target.counter(), unstored)
                                               : CaptureCounter::next(m_target.counter());
    if (!next)
        throw KestrixError(ScreenshotSaver::numbersExhaustedText());
    m_target.setCounter(*next);

    const SaveFormat::Format format = m_target.format();
    std::vector<ScreenshotSaver::File> files;
    JpegEncoder::Result jpeg;
    if (SaveFormat::writesJpeg(format)) {
        jpeg = JpegEncoder::encode(*pixels);
        if (jpeg.bytes.empty())
            throw KestrixError(QString::fromLocal8Bit(jpeg.error.c_str()));
        files.push_back({QStringLiteral(".jpg"), jpeg.bytes});
    }
    PngEncoder::Result png;
    if (SaveFormat::writesPng(format)) {
        png = PngEncoder::encode(picture);
        if (png.bytes.empty())
            throw KestrixError(png.error);
        files.push_back({QStringLiteral(".png"), png.bytes});
    }
    const auto written = ScreenshotSaver::save(m_target.folder(), m_target.baseName(), *next, files);
    if (written.number != *next) {
        // Numbers taken by files already there are used up as well.
        m_target.setCounter(written.number);
        if (m_target.storesCounter())
            CounterLease::raiseTo(written.number, unstored);
    }
    return Saved{picture, written.path, written.paths, written.number};
}

void CaptureSession::finish()
{
    releaseRun();
    // Only a password the device took is kept for the next capture: Kestrix never sends
    // one on its own that the user has not seen work.
    if (!m_lock.accepted)
        m_lock.password.wipe();
    Platform::releaseFreeMemory();
    m_running = false;
    emit ended();
}

void CaptureSession::releaseRun()
{
    if (!m_run)
        return;
    m_run->disconnect(this);
    m_run->stop(); // ends the loader, removes the working folder
    // Later: this may run inside the run's own finished() signal.
    m_run->deleteLater();
    m_run = nullptr;
}

void CaptureSession::fail(Failure::Kind kind, Failure::Step step, FailureCause::Cause cause, const QString &text,
                          const QString &details)
{
    emit failed(Failure{kind, step, cause, text, details, {}, {}});
}

void CaptureSession::failLoader(const FailureCause::Diagnosis &diagnosis, const QString &details)
{
    emit failed(Failure{Failure::Kind::Message, Failure::Step::Loader, diagnosis.cause, FailureCause::message(diagnosis),
                        details, diagnosis, {}});
}

bool CaptureSession::guarded(const Failure::Step &step, const std::function<void()> &action, const QString &details)
{
    // `step` is read when something is caught: an action may say how far it got.
    try {
        action();
        return true;
    } catch (const SaveFailure &error) {
        emit failed(Failure{Failure::Kind::Error, step, FailureCause::Cause::None, error.message(), details, {}, error});
    } catch (const KestrixError &error) {
        fail(Failure::Kind::Error, step, FailureCause::Cause::None, error.message(), details);
    } catch (const std::exception &error) {
        fail(Failure::Kind::Error, step, FailureCause::Cause::None, QString::fromLocal8Bit(error.what()), details);
    } catch (...) {
        fail(Failure::Kind::Error, step, FailureCause::Cause::None, QString(), details);
    }
    return false;
}

QString CaptureSession::addPng(const QString &savedPath, std::int32_t number, const QImage &picture)
{
    const PngEncoder::Result png = PngEncoder::encode(picture);
    if (png.bytes.empty())
        throw KestrixError(png.error);
    return ScreenshotSaver::saveBeside(savedPath, number, {QStringLiteral(".png"), png.bytes}).path;
}
