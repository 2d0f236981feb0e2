#include "cli/capturecommand.h"

#include "capture/loader/failurecause.h"
#include "capture/saving/screenshotsaver.h"
#include "capture/session/devicelisting.h"
#include "capture/session/secretmemory.h"
#include "cli/terminal.h"
#include "common/fullstop.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/storedchoices.h"

#include <QDir>
#include <QEventLoop>
#include <QStringDecoder>
#include <QStringList>

namespace {

// One device as a line of a list: its PIN as the window shows it, and its description.
QString deviceLine(const Device &device)
{
    return device.description.isEmpty() ? QStringLiteral("  PIN %1").arg(device.pin)
                                        : QStringLiteral("  PIN %1    %2").arg(device.pin, device.description);
}

// Several devices plugged in and none given: which there are, and how to name one.
QString severalDevicesText(const QList<Device> &devices)
{
    QStringList lines{QStringLiteral("插着 %1 台设备，没有指定抓哪一台：").arg(devices.size())};
    for (const Device &device : devices)
        lines << deviceLine(device);
    lines << QStringLiteral("请用 --device 加上其中一台的 PIN 再运行一次，例如：kestrix --capture --device %1")
                 .arg(devices.value(0).pin);
    return lines.join(QLatin1Char('\n'));
}

// The standard error report's rule: a full stop where the text does not end in one.
// What the window's password dialog says, for the terminal.
QString promptText(const PasswordRequest &request)
{
    const QStringList lines = passwordRequestTexts(request, QStringLiteral("请直接按回车，再加上 --no-password 运行一次"));
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n设备密码：");
}

ExitStatus::Status statusOfCause(FailureCause::Cause cause)
{
    using FailureCause::Cause;
    switch (cause) {
    case Cause::None:
        return ExitStatus::Saved;
    case Cause::PasswordWanted:
        return ExitStatus::PasswordWanted;
    case Cause::PasswordRejected:
        return ExitStatus::PasswordRejected;
    case Cause::TooFewTries:
        return ExitStatus::TooFewTries;
    case Cause::NoDevice:
        return ExitStatus::NoDevice;
    case Cause::NoPermission:
        return ExitStatus::NoPermission;
    case Cause::DeviceBusy:
        return ExitStatus::DeviceBusy;
    case Cause::DriverMissing:
    case Cause::LoaderMissing:
        return ExitStatus::LoaderMissing;
    case Cause::TimedOut:
        return ExitStatus::TimedOut;
    case Cause::NoBitmap:
        return ExitStatus::NoBitmap;
    case Cause::Unknown:
        break;
    }
    return ExitStatus::Failed;
}

} // namespace

CaptureRequest CaptureCommand::requestFor(const Options &options, const StoredChoices::Choices &stored)
{
    CaptureRequest request;
    request.folder = options.folder ? QDir(*options.folder).absolutePath()
                                    : stored.folder ? QDir::fromNativeSeparators(*stored.folder) : QDir::currentPath();
    request.name = options.name.value_or(stored.name);
    // The stored number belongs to the stored name.
    if (request.name == stored.name) {
        request.counter = stored.counter;
    } else {
        request.counterSource = CaptureRequest::Counter::Own;
    }
    request.format = options.format ? *options.format : SaveFormat::stored();
    request.device = options.device;
    request.timeoutMs = options.timeoutMs;
    return request;
}

CaptureCommand::CaptureCommand(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
}

CaptureCommand::~CaptureCommand() = default;

ExitStatus::Status CaptureCommand::statusOf(const CaptureSession::Failure &failure)
{
    using Step = CaptureSession::Failure::Step;
    switch (failure.step) {
    case Step::Loader:
        return statusOfCause(failure.cause);
    case Step::Start:
        return ExitStatus::StartFailed;
    case Step::Password:
        return ExitStatus::PasswordWanted;
    case Step::Bitmap:
        return ExitStatus::NoBitmap;
    case Step::Settings:
        return ExitStatus::SettingsFailed;
    case Step::Choice:
        return ExitStatus::SeveralDevices;
    case Step::Saving:
        break;
    }
    return ExitStatus::SaveFailed;
}

ExitStatus::Status CaptureCommand::run()
{
    StoredChoices::Choices stored;
    try {
        stored = StoredChoices::read();
    } catch (const KestrixError &error) {
        Terminal::write(Terminal::Stream::Err, withFullStop(error.message()) + QLatin1Char('\n'));
        return ExitStatus::SettingsFailed;
    }
    if (stored.unreadable)
        // Told before capturing: the capture goes on with what could be read.
        Terminal::write(Terminal::Stream::Err, withFullStop(*stored.unreadable) + QLatin1Char('\n'));
    CaptureRequest request = requestFor(m_options, stored);
    // The stored number belongs to the stored name: its damage matters only under it.
    const QString counterError = request.counterSource == CaptureRequest::Counter::Stored ? stored.counterError : QString();
    if (!counterError.isEmpty())
        // Told, and the capture goes on from 0: files already there are never replaced.
        Terminal::write(Terminal::Stream::Err, withFullStop(counterError) + QLatin1Char('\n'));
    // Whatever can be known before the device is contacted is refused before it: no loader
    // runs, no number is used up.
    if (const std::optional<SaveFailure> refused = saveRefusal(request)) {
        Terminal::write(Terminal::Stream::Err, withFullStop(refused->text(FrontEnd::CommandLine))
                                                   + QStringLiteral("\nKestrix 没有运行加载工具，也没有用掉编号。\n"));
        return ExitStatus::SaveFailed;
    }
    if (m_options.passwordStdin) {
        // Read first and sent on the first run: no run goes without it, none spends a try first.
        Platform::keepSecretsOutOfCoreDumps();
        // Typed at a terminal, it is not shown.
        std::optional<QString> line = Terminal::inputIsTerminal()
            ? Terminal::readSecret(QStringLiteral("设备密码（--password-stdin，输入时不显示）："))
            : Terminal::readLine();
        if (line && !line->isEmpty())
            request.password = std::move(*line);
        m_asked = true; // standard input has given what it had
        if (Terminal::interruption() != 0) {
            request.password.fill(QChar(u'\0'));
            m_interruption = Terminal::interruption();
            tellInterrupted();
            return ExitStatus::Failed;
        }
    }

    CaptureSession session([this](const PasswordRequest &request) { return askPassword(request); });
    // One capture is a series of one shot.
    CaptureSeries series(&session);
    QEventLoop loop;
    if (m_options.details) {
        connect(&session, &CaptureSession::output, this, &CaptureCommand::printOutput);
        connect(&session, &CaptureSession::outputEnded, this, &CaptureCommand::endOutput);
        // Its lines are much like the capture's (the same probe's complaints): told apart.
        connect(&session, &CaptureSession::listingStarted, this,
                [] { Terminal::write(Terminal::Stream::Err, QStringLiteral("列出插着的设备时加载工具说：\n")); });
    }
    std::optional<CaptureSeries::Result> result;
    connect(&series, &CaptureSeries::shotEnded, this, [&](const CaptureSession::Outcome &ended, int shot) {
        tellShot(ended, shot);
        if (m_outputFailed)
            series.stop(); // a script that cannot be told where its files go gets no more
    });
    connect(&series, &CaptureSeries::finished, &loop, [&](const CaptureSeries::Result &ended) {
        result = ended;
        loop.quit();
    });
    // Ended from outside: the loader and everything it started go too, and its folder; the
    // process then ends as the interruption would have ended it (run()'s caller).
    Terminal::onInterrupt(&loop, [&] {
        m_interruption = Terminal::interruption();
        m_interruptedShot = session.isRunning();
        session.stop();
        loop.quit();
    });
    series.start(request, m_options.series.value_or(CaptureSeries::Plan::single()));
    request.password.fill(QChar(u'\0'));
    if (series.isRunning())
        loop.exec();

    if (m_interruption == 0 && Terminal::interruption() != 0)
        m_interruption = Terminal::interruption(); // at the password's prompt
    if (m_interruption != 0) {
        tellInterrupted();
        return ExitStatus::Failed;
    }
    if (!result)
        return ExitStatus::Failed;
    const ExitStatus::Status status = tell(*result);
    const bool saved = result->saved > 0;
    // Where a script's files went is no surprise: the window never chose a folder.
    if (saved && !m_options.folder && !stored.folder)
        Terminal::write(Terminal::Stream::Err,
                        QStringLiteral("截图存在当前文件夹 %1 里：还没有保存过文件夹（窗口里选一个文件夹后就存到那里）；"
                                       "也可以用 --folder 给出。\n")
                            .arg(QDir::toNativeSeparators(request.folder)));
    const bool settingsTold = stored.unreadable || !counterError.isEmpty();
    if (m_outputFailed)
        return ExitStatus::OutputFailed; // the files are saved; a series stopped by it
    return settingsTold && status == ExitStatus::Saved ? ExitStatus::SettingsFailed : status;
}

std::optional<SaveFailure> CaptureCommand::saveRefusal(const CaptureRequest &request) const
{
    QStringList suffixes;
    if (SaveFormat::writesJpeg(request.format))
        suffixes << QStringLiteral(".jpg");
    if (SaveFormat::writesPng(request.format))
        suffixes << QStringLiteral(".png");
    // The first number this capture can take; a later one is longer only past a power of ten.
    const std::int32_t first = request.counterSource == CaptureRequest::Counter::Stored
        ? CaptureCounter::next(request.counter).value_or(request.counter)
        : 1;
    return ScreenshotSaver::refusal(request.folder, request.name, first, suffixes);
}

void CaptureCommand::tellInterrupted()
{
    QString text = QStringLiteral("抓图被 %1 中断了").arg(Terminal::interruptionName(m_interruption));
    text += m_interruptedShot ? QStringLiteral("：加载工具已结束，正在抓的这一张没有保存。") : QStringLiteral("。");
    if (m_options.series)
        text += QStringLiteral("连续抓图停止了，在此之前存了 %1 张。").arg(m_saved);
    Terminal::write(Terminal::Stream::Err, text + QLatin1Char('\n'));
}

void CaptureCommand::tellShot(const CaptureSession::Outcome &outcome, int shot)
{
    // Each file the moment it is there: a script can take it while the series goes on.
    if (outcome.kind == CaptureSession::Outcome::Kind::Saved)
        writePaths(outcome);
    else if (outcome.kind == CaptureSession::Outcome::Kind::Unchanged)
        Terminal::write(Terminal::Stream::Err, QStringLiteral("第 %1 张与上一张存下的完全相同，没有保存。\n").arg(shot));
}

ExitStatus::Status CaptureCommand::tell(const CaptureSeries::Result &result)
{
    using Kind = CaptureSession::Outcome::Kind;
    std::optional<ExitStatus::Status> status;
    if (result.end == CaptureSeries::Result::End::Failed) {
        if (const QString where = result.stoppedAtText(); !where.isEmpty())
            Terminal::write(Terminal::Stream::Err, where + QStringLiteral("：\n"));
        status = result.last.kind == Kind::PasswordUnanswered ? tellUnanswered(result.last, result.passwordsSentBefore)
                                                              : report(result.last.failure);
    } else if (result.last.kind == Kind::Cancelled) {
        status = ExitStatus::Failed;
    } else if (result.end == CaptureSeries::Result::End::NumberNotStored && !m_outputFailed) {
        // Its warning, told below, is why.
        Terminal::write(Terminal::Stream::Err,
                        QStringLiteral("连续抓图在第 %1 张后停止了：这一张的编号没能存进设置（见下）。\n").arg(result.shots));
    }
    for (const CaptureSession::Failure &warning : result.warnings) {
        const ExitStatus::Status warned = report(warning);
        status = status.value_or(warned);
    }
    return status.value_or(ExitStatus::Saved);
}

void CaptureCommand::writePaths(const CaptureSession::Outcome &outcome)
{
    ++m_saved;
    for (const QString &path : outcome.paths) {
        const QString shown = QDir::toNativeSeparators(path);
        if (m_outputFailed)
            continue;
        if (const std::optional<QString> error = Terminal::write(Terminal::Stream::Out, shown + QLatin1Char('\n'))) {
            // The file is there: where it is must reach the user by the other stream.
            m_outputFailed = true;
            QStringList saved;
            for (const QString &each : outcome.paths)
                saved << QDir::toNativeSeparators(each);
            Terminal::write(Terminal::Stream::Err,
                            QStringLiteral("截图已保存：%1\n但它的路径写不进标准输出：%2\n")
                                .arg(saved.join(QStringLiteral("、")), *error));
        }
    }
}

ExitStatus::Status CaptureCommand::tellUnanswered(const CaptureSession::Outcome &outcome, int sentBefore)
{
    // Say what the device wants and exactly what it was sent, as the window's message does.
    const PasswordRequest &request = outcome.unanswered;
    const bool rejected = request.why == PasswordRequest::Why::Rejected;
    QString text = passwordUnansweredText(request);
    if (!m_asked)
        text += QStringLiteral("\n在终端里运行 kestrix --capture 时它会询问密码；"
                               "也可以用 --password-stdin 从标准输入读一行密码。");
    if (request.why == PasswordRequest::Why::AskedBefore)
        text += QStringLiteral("\n若设备已取消密码，请加上 --no-password 再运行一次。");
    if (outcome.emptyCounted)
        text += QStringLiteral("\n没有密码的那次连接已被设备记为输错一次。");
    if (outcome.passwordsSent > 0)
        text += QStringLiteral("\nKestrix 向设备发送了 %1 次密码，设备没有接受。").arg(outcome.passwordsSent);
    // Only when nothing at all went, earlier shots of a series included.
    if (!outcome.emptyCounted && outcome.passwordsSent == 0 && sentBefore == 0)
        text += QStringLiteral("\nKestrix 没有向设备发送任何密码。");
    Terminal::write(Terminal::Stream::Err, text + QLatin1Char('\n'));
    return rejected ? ExitStatus::PasswordRejected : ExitStatus::PasswordWanted;
}

PasswordAnswer CaptureCommand::askPassword(const PasswordRequest &request)
{
    // Capturing without a password is asked for by its own option, never by an empty line:
    // a reflex Enter must not spend a try. Only a device that asked at an earlier capture is
    // tried without one, as in the window.
    if (m_options.withoutPassword && request.why == PasswordRequest::Why::AskedBefore && !m_asked) {
        m_asked = true;
        return PasswordAnswer::withoutPassword();
    }
    // One question a run: after that a rejected password is told, not asked again.
    if (m_asked || !Terminal::inputIsTerminal())
        return {};
    m_asked = true;
    std::optional<QString> typed = Terminal::readSecret(promptText(request));
    if (typed && !typed->isEmpty())
        return PasswordAnswer(*typed);
    return {};
}

ExitStatus::Status CaptureCommand::report(const CaptureSession::Failure &failure)
{
    if (failure.step == CaptureSession::Failure::Step::Choice) {
        Terminal::write(Terminal::Stream::Err, severalDevicesText(failure.devices) + QLatin1Char('\n'));
        return ExitStatus::SeveralDevices;
    }
    // The advice speaks of options and running again, not of the window's controls.
    QString text = failure.text;
    if (failure.saveFailure)
        text = failure.saveFailure->text(FrontEnd::CommandLine);
    else if (failure.step == CaptureSession::Failure::Step::Loader && failure.diagnosis.cause == failure.cause)
        text = FailureCause::message(failure.diagnosis, FrontEnd::CommandLine);
    if (failure.kind == CaptureSession::Failure::Kind::Error)
        text = withFullStop(text);
    const ExitStatus::Status status = statusOf(failure);
    // The system's fixed words alone tell a terminal user nothing of what to do.
    if (failure.step == CaptureSession::Failure::Step::Start && failure.kind == CaptureSession::Failure::Kind::Message)
        text = (failure.text == QLatin1String("Error On CreatePipe()")
                    ? QStringLiteral("Kestrix 无法为加载工具建立管道，也许系统的资源用完了：请关掉一些程序，再运行一次 kestrix --capture。\n")
                    : QStringLiteral("加载工具无法启动：系统没能运行它，也许它不是这台电脑能运行的程序，或被安全软件拦下了。"
                                     "请再运行一次 kestrix --capture；若总是这样，请重新安装 Kestrix。\n"))
            + text;
    if (status == ExitStatus::Failed && !m_options.details)
        text += QStringLiteral("\n加上 --details 再运行一次，就能看到加载工具说的全部的话。");
    Terminal::write(Terminal::Stream::Err, text + QLatin1Char('\n'));
    // The PIN given matches none: which ones there are, so the right one can be given.
    if (status == ExitStatus::NoDevice && !m_options.device.isEmpty() && LoaderRun::canListDevices())
        tellDevicesPluggedIn();
    return status;
}

void CaptureCommand::tellDevicesPluggedIn()
{
    // A listing alone: no device is opened for a capture, no password is sent.
    CaptureSession lister([](const PasswordRequest &) { return PasswordAnswer(); });
    QEventLoop loop;
    std::optional<DeviceListing> listed;
    connect(&lister, &CaptureSession::devicesListed, &loop, [&](const DeviceListing &listing) {
        listed = listing;
        loop.quit();
    });
    if (!lister.listDevices(m_options.timeoutMs))
        return;
    if (!listed)
        loop.exec();
    if (!listed || listed->cancelled)
        return;
    if (m_options.details && !listed->details.isEmpty()) {
        // Another run of the loader than the capture's: said so, the lines being alike.
        QString said = listed->details;
        if (!said.endsWith(QLatin1Char('\n')))
            said += QLatin1Char('\n');
        Terminal::write(Terminal::Stream::Err, QStringLiteral("列出插着的设备时加载工具说：\n") + said);
    }
    if (!listed->failure.isEmpty())
        return;
    QStringList lines;
    if (listed->devices.isEmpty() && listed->unopenable.isEmpty()) {
        lines << QStringLiteral("现在没有插着别的设备。");
    } else {
        lines << QStringLiteral("现在插着的设备：");
        for (const Device &device : std::as_const(listed->devices))
            lines << deviceLine(device);
        for (const UnopenableDevice &device : std::as_const(listed->unopenable))
            lines << QStringLiteral("  %1（%2）")
                         .arg(device.usbName,
                              device.why == UnopenableDevice::Why::Busy ? QStringLiteral("正被另一个程序占用")
                                                                        : QStringLiteral("没有打开它的权限"));
        if (!listed->devices.isEmpty())
            lines << QStringLiteral("用 --device 加上其中一台的 PIN 再运行一次，例如：kestrix --capture --device %1")
                         .arg(listed->devices.first().pin);
    }
    Terminal::write(Terminal::Stream::Err, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void CaptureCommand::printOutput(const QByteArray &bytes)
{
    // As the loader log reads it: UTF-8, else the system's 8-bit encoding.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLocal8Bit(bytes);
    if (text.isEmpty())
        return;
    Terminal::write(Terminal::Stream::Err, text);
    m_outputOpen = !text.endsWith(QLatin1Char('\n'));
}

void CaptureCommand::endOutput()
{
    // A prompt the loader left open does not run into Kestrix's own message.
    if (m_outputOpen)
        Terminal::write(Terminal::Stream::Err, QStringLiteral("\n"));
    m_outputOpen = false;
}
