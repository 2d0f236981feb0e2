#include "capture/loader/loaderrun.h"

#include "capture/loader/folderchecks.h"
#include "capture/loader/loaderpassword.h"
#include "capture/loader/loaderrun_p.h"
#include "capture/loader/processgroup.h"
#include "capture/loader/runmarker.h"
#include "capture/loader/workfolder.h"
#include "common/kestrixerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr auto BitmapFileName = "tmpsnap.bmp";

QString &programSource()
{
    static QString source;
    return source;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList LoaderRun::workFolderBases()
{
    QStringList bases{workFolderBase()};
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        bases << runtime + QStringLiteral("/kestrix");
    // A random, owner-only folder is safe even in a shared temporary folder.
    bases << QDir::tempPath();
    return bases;
}

QStringList LoaderRun::removeLeftoverFolders(const QStringList &bases)
{
    return WorkFolder::removeLeftovers(bases, {Platform::loaderFileName(),
                                               QString::fromLatin1(BitmapFileName)});
}

QByteArray LoaderRun::embeddedLoader()
{
    return Platform::embeddedLoader();
}

bool LoaderRun::canPass(const QString &password)
{
    return LoaderPassword::canPass(password);
}

bool LoaderRun::canListDevices()
{
    return Platform::loaderListsDevices();
}

void LoaderRun::setProgramSource(const QString &path)
{
    programSource() = path;
}

QString LoaderRun::workFolderBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/kestrix");
}

LoaderRun::LoaderRun(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_promptTimer.setSingleShot(true);
    m_promptTimer.setInterval(PromptWaitMs);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    Platform::startInOwnGroup(m_process);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &LoaderRun::readOutput);
    connect(&m_process, &QProcess::finished, this, &LoaderRun::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &LoaderRun::onError);
    connect(&m_timer, &QTimer::timeout, this, &LoaderRun::timeOut);
    connect(&m_promptTimer, &QTimer::timeout, this, &LoaderRun::promptWaitedOut);
}

LoaderRun::~LoaderRun()
{
    stop();
}

QString LoaderRun::workFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString LoaderRun::bitmapPath() const
{
    return m_folder ? m_folder->filePath(QString::fromLatin1(BitmapFileName)) : QString();
}

void LoaderRun::start(int timeoutMs, const QString &password, const QString &pin)
{
    QStringList options;
    if (!pin.isEmpty())
        options << QStringLiteral("-p") + pin;
    launch(options + LoaderPassword::options(password), Command::Screenshot, timeoutMs, password);
}

void LoaderRun::startListing(int timeoutMs)
{
    launch({}, Command::Enum, timeoutMs, QString());
}

void LoaderRun::launch(const QStringList &options, Command command, int timeoutMs, const QString &password)
{
    // The first base that can hold a fresh, locked folder and run programs there wins.
    // The lock comes before the loader, so no other copy takes the folder for a leftover.
    const QStringList bases = workFolderBases();
    for (const QString &base : bases) {
        if (!WorkFolder::prepareBase(base, base != QDir::tempPath()) || !Platform::allowsPrograms(base))
            continue;
        m_folder = WorkFolder::create(base);
        if (m_folder)
            break;
    }
    if (!m_folder)
        throw KestrixError(QStringLiteral("Cannot create %1 directory.").arg(QDir::toNativeSeparators(bases.first())));

    const QString program = m_folder->filePath(Platform::loaderFileName());
    const QByteArray loader = programSource().isEmpty() ? embeddedLoader() : readAll(programSource());
    QFile target(program);
    if (loader.isEmpty() || !target.open(QIODevice::WriteOnly)
        || target.write(loader) != loader.size() || !target.flush()
        || !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        target.close();
        throw KestrixError(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(program)));
    }
    target.close();

    m_timedOut = false;
    m_promptEnded = false;
    m_done = false;
    m_exitStatus = -1;
    m_tail.clear();
    m_pinLine = PinLine();
    m_mask = OutputMask({password.toUtf8(), password.toLocal8Bit()});
    QStringList arguments = options;
    if (command == Command::Screenshot)
        arguments << QStringLiteral("-u") << QStringLiteral("screenshot") << QDir::toNativeSeparators(bitmapPath());
    else
        arguments << QStringLiteral("-u") << QStringLiteral("enum");
    QByteArray input = LoaderPassword::input(password);
    // A loader that asks for input it was not given (a device password) reads end of input at once.
    m_process.setStandardInputFile(input.isEmpty() ? QProcess::nullDevice() : QString());
    // Whatever the loader starts carries the run's mark, to be ended with the run.
    m_marker = RunMarker();
    m_process.setProcessEnvironment(m_marker.environment());
    m_process.start(program, arguments);
    if (!input.isEmpty()) {
        m_process.write(input);
        m_process.closeWriteChannel();
        input.fill('\0');
    }
    if (timeoutMs >= 0)
        m_timer.start(timeoutMs);
}

void LoaderRun::stop()
{
    m_timer.stop();
    m_promptTimer.stop();
    if (m_process.state() != QProcess::NotRunning) {
        m_done = true; // no outcome for a run that was called off
        Platform::killGroup(m_process);
        m_process.waitForFinished(5000);
        m_marker.endMarked();
    }
    m_folder.reset();
}

void LoaderRun::readOutput()
{
    const QByteArray bytes = m_process.readAll();
    if (!bytes.isEmpty())
        passOn(m_mask.feed(bytes));
}

void LoaderRun::passOn(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_outputTail.append(bytes);
    m_pinLine.feed(bytes);
    emit output(bytes);

    // A loader that asks for the password on its console waits for ever. A prompt is a last
    // line about a password that waits on the same line or ends in ":" or "?"; a line such as
    // "Password accepted." is no prompt.
    // Only the newest bytes count: a flood is not copied again here.
    m_tail.append(QByteArrayView(bytes).last(std::min(bytes.size(), PromptTailBytes)));
    if (m_tail.size() > PromptTailBytes)
        m_tail.remove(0, m_tail.size() - PromptTailBytes);
    const QByteArray text = m_tail.trimmed();
    const QByteArray line = text.mid(text.lastIndexOf('\n') + 1);
    qsizetype end = m_tail.size();
    while (end > 0 && (m_tail[end - 1] == ' ' || m_tail[end - 1] == '\t'))
        --end;
    const bool sameLine = end > 0 && m_tail[end - 1] != '\n' && m_tail[end - 1] != '\r';
    const bool prompt = line.toLower().contains("password")
        && (sameLine || line.endsWith(':') || line.endsWith('?'));
    if (prompt && m_process.state() != QProcess::NotRunning)
        m_promptTimer.start();
    else
        m_promptTimer.stop();
}

QString LoaderRun::outputText() const
{
    return m_outputTail.text();
}

void LoaderRun::timeOut()
{
    m_timedOut = true;
    Platform::killGroup(m_process);
}

void LoaderRun::promptWaitedOut()
{
    m_promptEnded = true;
    Platform::killGroup(m_process);
}

void LoaderRun::onFinished()
{
    readOutput();
    passOn(m_mask.flush());
    m_pinLine.finish(); // a last line without a line break
    // What the loader started outside its group (setsid) does not outlive the run.
    m_marker.endMarked();
    m_timer.stop();
    m_promptTimer.stop();
    if (m_process.exitStatus() == QProcess::NormalExit && !m_timedOut && !m_promptEnded)
        m_exitStatus = m_process.exitCode();
    if (m_promptEnded)
        finish(Outcome::PasswordPrompt);
    else if (m_timedOut)
        finish(Outcome::TimedOut);
    else
        finish(QFileInfo::exists(bitmapPath()) ? Outcome::BitmapReady : Outcome::NoBitmap);
}

void LoaderRun::onError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // a crash or a kill still ends in finished()
    m_timer.stop();
    m_promptTimer.stop();
    // Qt reports a pipe that could not be made as a failed start; its text tells them apart.
    const bool pipe = m_process.errorString().contains(QLatin1String("pipe"), Qt::CaseInsensitive);
    finish(pipe ? Outcome::PipeFailed : Outcome::StartFailed);
}

void LoaderRun::finish(Outcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    emit finished(outcome);
}
