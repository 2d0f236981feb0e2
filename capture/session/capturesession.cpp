#include "capture/session/capturesession.h"

#include "capture/image/mappedfile.h"
#include "capture/saving/bitmaprefusal.h"
#include "capture/saving/localclock.h"
#include "capture/saving/screenshotsaver.h"
#include "capture/session/leftoversweep.h"
#include "capture/session/memoryrelease.h"
#include "capture/session/secretmemory.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/counterlease.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

CaptureSession::CaptureSession(PasswordPrompt prompt, QObject *parent) : QObject(parent), m_prompt(std::move(prompt))
{
    qRegisterMetaType<CaptureSession::Outcome>();
    qRegisterMetaType<CaptureSession::Failure>();
    qRegisterMetaType<DeviceListing>();
}

CaptureSession::~CaptureSession()
{
    stop();
}

bool CaptureSession::start(const CaptureRequest &request)
{
    if (m_running)
        return false;
    m_running = true;
    m_request = request;
    m_outcome = Outcome{};
    m_outcome.counter = request.counter;
    m_refusedPin.clear();
    m_policy.keepUnnamed(request.keepUnnamedPassword);
    // What killed copies left goes first, beside this capture and without holding it up.
    LeftoverSweep::start(request.folder);
    // A device given for this capture is the one captured or told missing: no other is
    // listed and taken in its place, and it is not remembered.
    m_listed = !request.device.isEmpty();
    QString pin = request.device;
    if (pin.isEmpty())
        guarded(Failure::Step::Settings, [&] { pin = DeviceChoice::remembered(); }, QString(), true);
    capture(pin);
    return true;
}

void CaptureSession::capture(const QString &pin)
{
    m_begunWithoutPin = pin.isEmpty();
    bool asked = false;
    guarded(Failure::Step::Settings, [&] { asked = DeviceChoice::askedPassword(pin); }, QString(), true);
    // A password given with the request goes on the first run that reaches a device: one
    // the loader did not find has not had it.
    if (refusedUnpassable(m_request.password))
        return;
    act(m_policy.begin(pin, asked, m_request.password));
}

void CaptureSession::act(PasswordPolicy::Action action)
{
    using Kind = PasswordPolicy::Action::Kind;
    storeAsked(action);
    switch (action.kind) {
    case Kind::Run:
        startRun(action.pin, action.password);
        action.password.fill(QChar(u'\0'));
        return;
    case Kind::Ask: {
        // Only the user's OK sends a password; Cancel ends the capture with nothing more sent.
        PasswordAnswer answer;
        if (m_prompt && m_request.passwordQuestions != 0) {
            if (m_request.passwordQuestions > 0)
                --m_request.passwordQuestions;
            ++m_outcome.passwordQuestions;
            Platform::keepSecretsOutOfCoreDumps(); // before the first key is typed
            emit asking(true);
            answer = m_prompt(action.request);
            emit asking(false);
        }
        if (!refusedUnpassable(answer.password))
            act(m_policy.answered(std::move(answer)));
        return;
    }
    case Kind::Refuse:
        // Known by the PIN remembered, not by what is plugged in now: another device swapped
        // in on the cable is looked for first, by a listing, which spends no try.
        if (!action.pin.isEmpty() && m_request.device.isEmpty() && !m_listed && LoaderRun::canListDevices()) {
            m_pin = m_refusedPin = action.pin;
            m_notFoundCause = FailureCause::Cause::NoDevice;
            listForCapture(QString());
            return;
        }
        refuseTooFewTries();
        return;
    case Kind::TooFew:
        failLoader(FailureCause::Diagnosis{FailureCause::Cause::TooFewTries, m_triesLeft, QString(), -1}, m_runDetails);
        finish(Outcome::Kind::Failed);
        return;
    case Kind::Unanswered:
        m_outcome.unanswered = action.request;
        finish(Outcome::Kind::PasswordUnanswered);
        return;
    case Kind::Captured:
    case Kind::Other:
        return;
    }
}

void CaptureSession::refuseTooFewTries()
{
    fail(Failure::Kind::Message, Failure::Step::Loader, FailureCause::Cause::TooFewTries, tooFewTriesKnownText(m_policy.pin()));
    finish(Outcome::Kind::Failed);
}

bool CaptureSession::refusedUnpassable(QString &password)
{
    if (password.isEmpty() || LoaderRun::canPass(password))
        return false;
    password.fill(QChar(u'\0'));
    fail(Failure::Kind::Message, Failure::Step::Password, FailureCause::Cause::None,
         QStringLiteral("这个密码里有本机的代码页表示不了的字符，加载工具收不到原样的密码。"
                        "Kestrix 没有把它发给设备，没有用掉密码机会。"));
    finish(Outcome::Kind::Failed);
    return true;
}

void CaptureSession::storeAsked(const PasswordPolicy::Action &action)
{
    if (!action.storeAsked)
        return;
    guarded(Failure::Step::Settings, [&] {
        DeviceChoice::setAskedPassword(*action.storeAsked, action.pin);
        // A capture that named no device went by the flag of none named: it goes once the
        // device that was there needs no password.
        if (!*action.storeAsked && m_begunWithoutPin)
            DeviceChoice::setAskedPassword(false);
    }, QString(), true);
}

void CaptureSession::stop()
{
    abandonEncoding();
    releaseRun();
    forgetGiven();
    m_policy.forget();
    m_running = false;
    m_listingOnly = false;
}

bool CaptureSession::cancel()
{
    if (!m_running || !m_run)
        return false;
    releaseRun(); // ends the loader's whole group, removes the working folder
    if (m_listingOnly) {
        DeviceListing cancelled;
        cancelled.cancelled = true;
        endListing(cancelled);
        return true;
    }
    finish(Outcome::Kind::Cancelled);
    return true;
}

bool CaptureSession::listDevices(int timeoutMs)
{
    if (m_running)
        return false;
    m_running = true;
    m_listingOnly = true;
    m_run = new LoaderRun(this);
    connect(m_run, &LoaderRun::output, this, &CaptureSession::output);
    connect(m_run, &LoaderRun::finished, this, &CaptureSession::choiceListed);
    try {
        m_run->startListing(timeoutMs);
    } catch (const KestrixError &error) {
        releaseRun();
        DeviceListing failed;
        failed.failure = error.message();
        endListing(failed);
    }
    return true;
}

void CaptureSession::choiceListed()
{
    emit outputEnded();
    const QString output = m_run->outputText();
    const bool cut = m_run->outputCut();
    releaseRun();
    endListing(DeviceListing::fromOutput(output, cut));
}

void CaptureSession::endListing(DeviceListing listing)
{
    for (const Device &device : listing.devices)
        m_policy.describe(device.pin, device.description);
    m_listingOnly = false;
    m_running = false;
    emit devicesListed(listing);
}

QString CaptureSession::tooFewTriesKnownText(const QString &pin)
{
    return QStringLiteral("加载工具先前已说过，这台设备%1剩下的密码机会不到 3 次。Kestrix 这次没有运行加载工具，"
                          "也没有问密码，没有用掉任何机会。请先用设备厂商的桌面软件解锁设备，然后重新打开 Kestrix 再抓图。")
        .arg(pin.isEmpty() ? QString() : QStringLiteral("（PIN %1）").arg(pin));
}

void CaptureSession::startRun(const QString &pin, const QString &password)
{
    releaseRun();
    m_pin = pin;
    m_run = new LoaderRun(this);
    connect(m_run, &LoaderRun::output, this, &CaptureSession::output);
    connect(m_run, &LoaderRun::finished, this, &CaptureSession::loaderFinished);
    const bool started = guarded(Failure::Step::Start, [&] { m_run->start(m_request.timeoutMs, password, pin); });
    for (const QString &passedOver : LoaderRun::takePassedOver())
        warn(passedOver);
    if (!started)
        finish(Outcome::Kind::Failed);
}

void CaptureSession::loaderFinished(LoaderRun::Outcome outcome)
{
    emit outputEnded();
    const QString bitmap = m_run->bitmapReadPath();
    // Whatever goes wrong, the user is offered what the loader said during this capture.
    const QString details = m_run->outputText();
    const QString reached = m_run->devicePin();
    const FailureCause::Diagnosis diagnosis =
        FailureCause::diagnose(outcome, m_run->exitStatus(), details, m_request.timeoutMs);
    m_runDetails = details;
    m_triesLeft = diagnosis.triesLeft;
    if (diagnosis.cause != FailureCause::Cause::NoDevice)
        forgetGiven();
    // The device reached is the one later captures name: a device swapped in on the cable
    // is then found before anything is sent to it. One given for this capture alone is not.
    // Not told when it cannot be stored: nothing is lost, the device is found as before.
    if (!reached.isEmpty() && m_request.device.isEmpty()) {
        try {
            DeviceChoice::remember(reached);
        } catch (const KestrixError &) {
        }
    }
    switch (outcome) {
    case LoaderRun::Outcome::BitmapReady: {
        m_outcome.taken = LocalClock::now();
        QString unstored;
        Failure::Step step = Failure::Step::Bitmap;
        bool encoding = false;
        const bool decoded = guarded(step, [&] { encoding = save(bitmap, step, unstored); }, details);
        // The device took what it was given, whether or not the file could be written.
        storeAsked(m_policy.runEnded({FailureCause::Cause::None, -1, reached}));
        if (!decoded || !encoding) {
            finish(decoded ? Outcome::Kind::Unchanged : Outcome::Kind::Failed);
            return;
        }
        m_encoding.unstored = unstored;
        m_encoding.details = details;
        return; // ends once the files are encoded and written
    }
    case LoaderRun::Outcome::StartFailed:
        fail(Failure::Kind::Message, Failure::Step::Start, diagnosis.cause, QStringLiteral("Error on CreateProcess()"), details);
        break;
    case LoaderRun::Outcome::PipeFailed:
        fail(Failure::Kind::Message, Failure::Step::Start, diagnosis.cause, QStringLiteral("Error On CreatePipe()"), details);
        break;
    case LoaderRun::Outcome::NoBitmap:
    case LoaderRun::Outcome::TimedOut:
    case LoaderRun::Outcome::PasswordPrompt: {
        const PasswordPolicy::Action action = m_policy.runEnded({diagnosis.cause, diagnosis.triesLeft, reached});
        if (action.kind != PasswordPolicy::Action::Kind::Other) {
            releaseRun();
            act(action);
            return;
        }
        // Several devices and none named, or the named one gone: the listing tells which. A
        // device the probe could not open hides no other that it can.
        const bool unopenable = diagnosis.cause == FailureCause::Cause::NoPermission
                             || diagnosis.cause == FailureCause::Cause::DeviceBusy;
        const bool notFound = diagnosis.cause == FailureCause::Cause::NoDevice
                           || (unopenable && details.contains(QLatin1String("No device selected, or PIN not found")));
        m_notFoundCause = diagnosis.cause;
        if (diagnosis.cause == FailureCause::Cause::NoDevice && m_request.seriesDevice) {
            // Another device on the cable is not the series': it is named, never sent anything.
            if (LoaderRun::canListDevices()) {
                listForCapture(details, &CaptureSession::seriesListingFinished);
                return;
            }
            failSeriesDeviceGone({}, false, details);
            break;
        }
        if (notFound && !m_listed && LoaderRun::canListDevices()) {
            listForCapture(details);
            return;
        }
        failLoader(diagnosis, details);
        break;
    }
    }
    finish(Outcome::Kind::Failed);
}

void CaptureSession::listForCapture(const QString &notFoundDetails, void (CaptureSession::*then)())
{
    releaseRun();
    m_listed = true;
    m_runDetails = notFoundDetails;
    m_run = new LoaderRun(this);
    connect(m_run, &LoaderRun::output, this, &CaptureSession::output);
    connect(m_run, &LoaderRun::finished, this, then);
    emit listingStarted();
    if (!guarded(Failure::Step::Start, [&] { m_run->startListing(m_request.timeoutMs); }))
        finish(Outcome::Kind::Failed);
}

void CaptureSession::listingFinished()
{
    emit outputEnded();
    const QString listing = m_run->outputText();
    const bool cut = m_run->outputCut();
    const QString details = m_runDetails + listing;
    releaseRun();
    const QList<Device> devices = DeviceList::parse(listing);
    for (const Device &device : devices)
        m_policy.describe(device.pin, device.description);
    const QString refused = std::exchange(m_refusedPin, QString());
    if (!refused.isEmpty()
        && std::any_of(devices.cbegin(), devices.cend(), [&](const Device &d) { return DeviceList::samePin(d.pin, refused); })) {
        refuseTooFewTries();
        return;
    }
    DeviceChoice::Next next =
        DeviceChoice::afterNotFound(m_pin, devices, DeviceList::unopenable(listing), DeviceList::unreadable(listing, cut));
    QString chosen = next.pin;
    if (next.step == DeviceChoice::Next::Step::Ask) {
        if (!m_devicePrompt) {
            failLoader(FailureCause::Diagnosis{FailureCause::Cause::NoDevice, -1, QString(), -1}, details);
            m_outcome.failure.step = Failure::Step::Choice;
            m_outcome.failure.devices = next.request.devices;
            finish(Outcome::Kind::Failed);
            return;
        }
        emit asking(true);
        const std::optional<QString> answer = m_devicePrompt(next.request);
        emit asking(false);
        if (!answer) { // Cancel: nothing more is sent
            finish(Outcome::Kind::Cancelled);
            return;
        }
        const auto listed = std::find_if(next.request.devices.cbegin(), next.request.devices.cend(),
                                         [&](const Device &d) { return DeviceList::samePin(d.pin, *answer); });
        if (listed != next.request.devices.cend())
            chosen = listed->pin;
    }
    if (chosen.isEmpty()) {
        // None that works: why the one there could not be opened, when that is why.
        failLoader(FailureCause::Diagnosis{m_notFoundCause, -1, QString(), -1}, details);
        finish(Outcome::Kind::Failed);
        return;
    }
    guarded(Failure::Step::Settings, [&] { DeviceChoice::remember(chosen); }, QString(), true);
    m_runDetails.clear();
    capture(chosen);
}

void CaptureSession::seriesListingFinished()
{
    emit outputEnded();
    const QString listing = m_run->outputText();
    const QString details = m_runDetails + listing;
    releaseRun();
    QStringList others;
    for (const Device &device : DeviceList::parse(listing))
        if (!DeviceList::samePin(device.pin, m_request.device))
            others << device.pin;
    failSeriesDeviceGone(others, true, details);
    finish(Outcome::Kind::Failed);
}

void CaptureSession::failSeriesDeviceGone(const QStringList &others, bool othersKnown, const QString &details)
{
    const QString own = QStringLiteral("PIN %1").arg(m_request.device.toUpper());
    QString text;
    if (!others.isEmpty()) {
        const QString plugged = QStringLiteral("PIN ") + others.join(QStringLiteral("、PIN "));
        text = QStringLiteral("插着的是另一台设备（%1），不是这组连续抓图的设备（%2）：连续抓图只抓第一张抓到的那台设备。"
                              "Kestrix 没有抓它，也没有向它发送任何东西；要抓它，请另开始一次抓图。")
                   .arg(plugged, own);
    } else {
        text = QStringLiteral("找不到这组连续抓图的设备（%1）：请检查 usb 线是否插好、设备是否开机。").arg(own);
        // Without a listing, a device swapped in cannot be told from none.
        if (!othersKnown)
            text += QStringLiteral("连续抓图只抓第一张抓到的那台设备：换插上的另一台设备不会被抓，也不会收到任何东西。");
    }
    // Words of no front end's controls: the command line tells them as they are.
    fail(Failure::Kind::Message, Failure::Step::Loader, FailureCause::Cause::NoDevice, text, details);
}

bool CaptureSession::save(const QString &bitmapPath, Failure::Step &step, QString &unstored)
{
    std::optional<RgbImage> image;
    {
        // Mapped, not read: the file's pages leave memory as the decoder passes them.
        MappedFile file(std::filesystem::path(bitmapPath.toStdU16String()), BitmapReader::MaxFileBytes);
        if (!file.isOpen())
            throw KestrixError(BitmapRefusal::notAFileText(file.refusal()));
        image = BitmapRefusal::decode(file.data(), file.size(), [&file](std::size_t end) { file.release(end); });
    }

    // One buffer of pixels: the picture handed on (a preview's pixmap, the clipboard's
    // picture) shares it as it is, and the encoder reads it.
    auto *pixels = new RgbImage(std::move(*image));
    const QImage picture(static_cast<const uchar *>(pixels->rowBytes(0)), pixels->width, pixels->height,
                         qsizetype(pixels->stride()),
                         pixels->layout == RgbImage::Layout::Bgr ? QImage::Format_BGR888 : QImage::Format_RGB32,
                         [](void *owned) { delete static_cast<RgbImage *>(owned); }, pixels);
    m_outcome.picture = picture;
    if (!m_request.unlessSameAs.isNull() && picture == m_request.unlessSameAs)
        return false;
    emit decoded(picture);

    // Taken from the stored counter at this moment, under the lock every copy shares, and
    // stored before the file is written: a capture that cannot be saved still uses up its
    // number. A store that cannot be written (a read-only configuration folder) loses no
    // screenshot: the file is saved all the same, under a number no file holds yet. A
    // request with a counter of its own leaves the stored one alone.
    step = Failure::Step::Saving;
    const bool stored = m_request.counterSource == CaptureRequest::Counter::Stored;
    m_encoding.stored = stored;
    auto taken = m_encoding.taken = std::make_shared<Encoding::Taken>();
    m_encoder = new ScreenshotEncoder(this);
    connect(m_encoder, &ScreenshotEncoder::finished, this, &CaptureSession::encoded);
    // The device as the outcome will name it: the one the policy runs, else the one reached.
    const QString pin = m_policy.pin().isEmpty() ? m_run->devicePin() : m_policy.pin();
    // The number is taken on the encoder's thread: another copy may hold the counter's lock.
    m_encoder->start(
        picture, *pixels, m_request.format, m_request.folder, m_request.name,
        [taken, stored, held = m_request.counter] {
            taken->number = stored ? CounterLease::take(held, taken->unstored, &taken->waited) : CaptureCounter::next(held);
            if (!taken->number)
                throw KestrixError(ScreenshotSaver::numbersExhaustedText());
            return *taken->number;
        },
        ScreenshotMetadata{m_outcome.taken, m_policy.description(pin)});
    return true;
}

void CaptureSession::encoded(const ScreenshotEncoder::Files &files)
{
    m_encoder->deleteLater();
    m_encoder = nullptr;
    const Encoding::Taken taken = *m_encoding.taken;
    QString unstored = taken.unstored;
    if (!taken.waited.isEmpty())
        warn(taken.waited);
    if (taken.number)
        m_outcome.counter = m_encoding.number = *taken.number;
    const std::int32_t next = m_encoding.number;
    const bool saved = guarded(Failure::Step::Saving, [&] {
        if (files.failure)
            std::rethrow_exception(files.failure);
        const auto saved = ScreenshotSaver::save(m_request.folder, m_request.name, next, files.parts);
        if (saved.number != next) {
            // Numbers taken by files already there are used up as well.
            m_outcome.counter = saved.number;
            if (m_encoding.stored)
                CounterLease::raiseTo(saved.number, unstored);
        }
        m_outcome.path = saved.path;
        m_outcome.paths = saved.paths;
        m_outcome.number = saved.number;
    }, m_encoding.details);
    if (saved && !unstored.isEmpty()) {
        // Saved all the same: only the number's record is behind.
        m_outcome.numberUnstored = true;
        warn(ScreenshotSaver::numberUnstoredText(m_outcome.path, unstored));
    }
    finish(saved ? Outcome::Kind::Saved : Outcome::Kind::Failed);
}

void CaptureSession::abandonEncoding()
{
    if (!m_encoder)
        return;
    m_encoder->disconnect(this);
    m_encoder->callOff();
    connect(m_encoder, &ScreenshotEncoder::finished, m_encoder, &QObject::deleteLater);
    m_encoder = nullptr;
}

void CaptureSession::forgetGiven()
{
    if (m_request.password.isDetached())
        m_request.password.fill(QChar(u'\0'));
    m_request.password.clear();
}

void CaptureSession::finish(Outcome::Kind kind)
{
    abandonEncoding();
    releaseRun();
    forgetGiven();
    Platform::releaseFreeMemory();
    m_running = false;
    m_outcome.kind = kind;
    m_outcome.device = Device{m_policy.pin(), m_policy.description(m_policy.pin())};
    m_outcome.passwordsSent = m_policy.passwordsSent();
    m_outcome.emptyCounted = m_policy.emptyCounted();
    m_runDetails.clear();
    m_encoding = Encoding{};
    const Outcome outcome = std::move(m_outcome);
    m_outcome = Outcome{};
    emit finished(outcome);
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
    m_outcome.failure = Failure{kind, step, cause, text, details, {}, {}, {}};
}

void CaptureSession::failLoader(const FailureCause::Diagnosis &diagnosis, const QString &details)
{
    m_outcome.failure = Failure{Failure::Kind::Message, Failure::Step::Loader, diagnosis.cause,
                                FailureCause::message(diagnosis), details, diagnosis, {}, {}};
}

void CaptureSession::warn(const QString &text)
{
    m_outcome.warnings << Failure{Failure::Kind::Error, Failure::Step::Settings, FailureCause::Cause::None, text, {}, {}, {}, {}};
}

bool CaptureSession::guarded(const Failure::Step &step, const std::function<void()> &action, const QString &details,
                             bool warning)
{
    // `step` is read when something is caught: an action may say how far it got.
    QString text;
    try {
        action();
        return true;
    } catch (const SaveFailure &error) {
        if (warning)
            warn(error.message());
        else
            m_outcome.failure = Failure{Failure::Kind::Error, step, FailureCause::Cause::None, error.message(), details, {}, error, {}};
        return false;
    } catch (const KestrixError &error) {
        text = error.message();
    } catch (const std::exception &error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    if (warning)
        warn(text);
    else
        fail(Failure::Kind::Error, step, FailureCause::Cause::None, text, details);
    return false;
}
