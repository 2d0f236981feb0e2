#include "cli/capturecommand.h"

#include "capture/loader/failurecause.h"
#include "capture/session/capturetarget.h"
#include "cli/terminal.h"
#include "common/fullstop.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QEventLoop>
#include <QStringDecoder>
#include <QStringList>

namespace {

// Where this capture goes: the stored choices, each replaced by the one given.
class CommandTarget : public CaptureTarget
{
public:
    // Raises the store's errors; a stored counter that is no number counts as 0, as in the
    // window, and what it raised is kept in `counterError` to be told.
    CommandTarget(const CaptureCommand::Options &options, QString &counterError)
    {
        SettingsStore::ensureExists();
        const auto path = SettingsStore::read(SettingsStore::SnapPath);
        m_folder = options.folder ? QDir(*options.folder).absolutePath()
                                  : path ? QDir::fromNativeSeparators(*path) : QDir::currentPath();
        m_folderIsCurrent = !options.folder && !path;
        const QString storedName = SettingsStore::read(SettingsStore::SnapName).value_or(QStringLiteral("kxshot"));
        m_baseName = options.name.value_or(storedName);
        // The stored number belongs to the stored name.
        m_storesCounter = m_baseName == storedName;
        if (const auto jishu = SettingsStore::read(SettingsStore::Jishu); jishu && m_storesCounter) {
            try {
                m_counter = CaptureCounter::fromText(*jishu);
            } catch (const KestrixError &error) {
                counterError = error.message();
            }
        }
        m_format = options.format ? *options.format : SaveFormat::stored();
    }

    QString folder() const override { return m_folder; }
    QString baseName() const override { return m_baseName; }
    std::int32_t counter() const override { return m_counter; }
    void setCounter(std::int32_t counter) override { m_counter = counter; }
    SaveFormat::Format format() const override { return m_format; }
    bool storesCounter() const override { return m_storesCounter; }
    // Neither given nor stored: the folder the command was run in.
    bool folderIsCurrent() const { return m_folderIsCurrent; }

private:
    QString m_folder;
    QString m_baseName;
    std::int32_t m_counter = 0;
    SaveFormat::Format m_format = SaveFormat::Jpeg;
    bool m_storesCounter = true;
    bool m_folderIsCurrent = false;
};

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
    case Step::Saving:
        break;
    }
    return ExitStatus::SaveFailed;
}

ExitStatus::Status CaptureCommand::run()
{
    std::optional<CommandTarget> target;
    QString counterError;
    try {
        target.emplace(m_options, counterError);
    } catch (const KestrixError &error) {
        Terminal::write(Terminal::Stream::Err, withFullStop(error.message()) + QLatin1Char('\n'));
        return ExitStatus::SettingsFailed;
    }
    if (const auto unreadable = SettingsStore::unreadableText()) {
        // Told before capturing: the capture goes on with what could be read.
        Terminal::write(Terminal::Stream::Err, withFullStop(*unreadable) + QLatin1Char('\n'));
        m_failure = ExitStatus::SettingsFailed;
    }
    if (!counterError.isEmpty()) {
        // Told, and the capture goes on from 0: files already there are never replaced.
        Terminal::write(Terminal::Stream::Err, withFullStop(counterError) + QLatin1Char('\n'));
        m_failure = ExitStatus::SettingsFailed;
    }

    CaptureSession session(*target, [this](const PasswordRequest &request) { return askPassword(request); });
    session.setLoaderTimeoutMs(m_options.timeoutMs);
    session.setDevicePin(m_options.device);
    QEventLoop loop;
    connect(&session, &CaptureSession::saved, this, &CaptureCommand::printSaved);
    connect(&session, &CaptureSession::failed, this, &CaptureCommand::report);
    if (m_options.details) {
        connect(&session, &CaptureSession::output, this, &CaptureCommand::printOutput);
        connect(&session, &CaptureSession::outputEnded, this, &CaptureCommand::endOutput);
    }
    connect(&session, &CaptureSession::ended, &loop, &QEventLoop::quit);
    // Ended from outside: the loader and everything it started go too, and its folder.
    std::optional<int> interrupted;
    Terminal::onInterrupt(&loop, [&](int status) {
        interrupted = status;
        session.stop();
        loop.quit();
    });
    session.start();
    if (session.isRunning())
        loop.exec();

    if (interrupted)
        return ExitStatus::Status(*interrupted);
    // Where a script's files went is no surprise: the window never chose a folder.
    if (m_saved && target->folderIsCurrent())
        Terminal::write(Terminal::Stream::Err,
                        QStringLiteral("截图存在当前文件夹 %1 里：还没有保存过文件夹（窗口里选一个文件夹后就存到那里）；"
                                       "也可以用 --folder 给出。\n")
                            .arg(QDir::toNativeSeparators(target->folder())));
    if (m_failure)
        return *m_failure;
    if (m_unanswered && !m_saved) {
        // Nothing more was sent to the device: say what it wants, as the window's message does.
        const bool rejected = m_unanswered->why == PasswordRequest::Why::Rejected;
        QString text = FailureCause::message(rejected ? FailureCause::Cause::PasswordRejected
                                                      : FailureCause::Cause::PasswordWanted);
        if (m_unanswered->triesLeft >= 0)
            text += QStringLiteral("设备还剩 %1 次密码机会。").arg(m_unanswered->triesLeft);
        if (!m_asked)
            text += QStringLiteral("\n在终端里运行 kestrix --capture 时它会询问密码；"
                                   "也可以用 --password-stdin 从标准输入读一行密码。");
        if (m_unanswered->why == PasswordRequest::Why::AskedBefore)
            text += QStringLiteral("\n若设备已取消密码，请加上 --no-password 再运行一次。");
        if (!rejected)
            text += QStringLiteral("\nKestrix 没有向设备发送任何密码。");
        Terminal::write(Terminal::Stream::Err, text + QLatin1Char('\n'));
        return rejected ? ExitStatus::PasswordRejected : ExitStatus::PasswordWanted;
    }
    return m_saved ? ExitStatus::Saved : ExitStatus::Failed;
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
    if (m_asked || (!m_options.passwordStdin && !Terminal::inputIsTerminal())) {
        m_unanswered = request;
        return {};
    }
    m_asked = true;
    std::optional<QString> typed = m_options.passwordStdin ? Terminal::readLine() : Terminal::readSecret(promptText(request));
    if (typed && !typed->isEmpty())
        return PasswordAnswer(*typed);
    m_unanswered = request;
    return {};
}

void CaptureCommand::report(const CaptureSession::Failure &failure)
{
    // The advice speaks of options and running again, not of the window's controls.
    QString text = failure.text;
    if (failure.saveFailure)
        text = failure.saveFailure->text(FrontEnd::CommandLine);
    else if (failure.step == CaptureSession::Failure::Step::Loader && failure.diagnosis.cause == failure.cause)
        text = FailureCause::message(failure.diagnosis, FrontEnd::CommandLine);
    if (failure.kind == CaptureSession::Failure::Kind::Error)
        text = withFullStop(text);
    Terminal::write(Terminal::Stream::Err, text + QLatin1Char('\n'));
    m_failure = statusOf(failure);
}

void CaptureCommand::printSaved(const CaptureSession::Saved &saved)
{
    m_saved = true;
    for (const QString &path : saved.paths)
        Terminal::write(Terminal::Stream::Out, QDir::toNativeSeparators(path) + QLatin1Char('\n'));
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
