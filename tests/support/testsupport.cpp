/*
 * Gives tests a private home and store, a simulated handheld in place of a real loader, and
 * recorders for what a capture reports, asks and saves. TestHome has to come first: sessions read
 * the stored settings when they are built. Recorders note each event, run the test's callback and
 * then take the next prepared answer. The helpers at the end read and write files and run one
 * capture to its end.
 */
#include "tests/support/testsupport.h"
#include "cli/capturecommand.h"

#include "capture/image/bitmapreader.h"
#include "capture/loader/loaderrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

TestHome::TestHome() : m_oldCwd(QDir::currentPath())
{
    qputenv("HOME", m_dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (m_dir.path() + "/runtime").toLocal8Bit());
    QDir().mkpath(m_dir.path() + "/runtime");
    QFile::setPermissions(m_dir.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSettings reads the configuration folder once a process; point it here each time.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + "/config");
    QDir().mkpath(m_dir.path() + "/config");
    QDir::setCurrent(m_dir.path());
    isolateStore();
    // Whatever loader the build embeds, the tests capture from the simulated handheld.
    LoaderRun::setProgramSource(SimulatedHandheld::program());
}

TestHome::~TestHome()
{
    // A test may have set another loader; the next one starts from the simulated handheld again.
    LoaderRun::setProgramSource(SimulatedHandheld::program());
    QDir::setCurrent(m_oldCwd);
    restoreStore();
}

QString TestHome::configFile() const
{
    return m_dir.path() + "/config/kestrix.conf";
}

QString TestHome::workBase() const
{
    return LoaderRun::workFolderBase();
}

QStringList TestHome::workFoldersLeft() const
{
    // Hidden entries count too, so an empty list means that nothing at all is left, or that the
    // base folder does not exist.
    return QDir(workBase()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

QString TestHome::makeFolder(const QString &relative) const
{
    const QString folder = m_dir.path() + "/" + relative;
    QDir().mkpath(folder);
    return folder;
}

// Replaces the whole configuration: a key written earlier is gone afterwards, and "snappath" is
// the only one left.
QString TestHome::makeSaveFolder(const QString &relative) const
{
    const QString folder = makeFolder(relative);
    writeConfig("[General]\nsnappath=" + folder.toUtf8() + "\n");
    return folder;
}

void TestHome::writeConfig(const QByteArray &content) const
{
    if (!writeFile(configFile(), content))
        qFatal("cannot write %s", qPrintable(configFile()));
    mirrorConfig();
}

// An absent key and an empty value both give an empty string; hasConfigValue() tells them apart.
QString TestHome::configValue(const QString &key) const
{
    const auto settings = openStore();
    return settings->value(key).toString();
}

bool TestHome::hasConfigValue(const QString &key) const
{
    const auto settings = openStore();
    return settings->contains(key);
}

// Answers are used up from the front, one a question; with none left the default PasswordAnswer is
// given.
PasswordAnswer nextAnswer(QList<PasswordAnswer> &answers)
{
    if (answers.isEmpty())
        return {};
    const PasswordAnswer answer = answers.takeFirst();
    // The dialog cannot give one: an empty field keeps its OK disabled.
    if (answer.choice == PasswordAnswer::Choice::Password && answer.password.isEmpty())
        qFatal("an empty typed password: answer PasswordAnswer::withoutPassword() instead");
    return answer;
}

// The hooks hold `this`, so they must not outlive the recorder: its destructor clears all three,
// and does not put back hooks set before it.
ReportRecorder::ReportRecorder()
{
    Reports::setHook([this](const Reports::Report &report) {
        m_reports.append(report);
        if (m_onReport)
            m_onReport(report);
    });
    Reports::setPasswordHook([this](const PasswordRequest &request) {
        m_passwordRequests.append(request);
        // Runs before the answer is taken, so the callback can still add the one for this very
        // question.
        if (m_onAsk)
            m_onAsk(request);
        return nextAnswer(m_answers);
    });
    Reports::setDeviceHook([this](const DeviceRequest &request) -> std::optional<QString> {
        m_deviceRequests.append(request);
        if (m_deviceAnswers.isEmpty())
            return std::nullopt;
        return m_deviceAnswers.takeFirst();
    });
}

ReportRecorder::~ReportRecorder()
{
    Reports::setHook({});
    Reports::setPasswordHook({});
    Reports::setDeviceHook({});
}

// The request is made once, here: settings stored later do not reach it.
TestSession::TestSession()
    : m_request(CaptureCommand::requestFor({}, StoredChoices::read())), m_session([this](const PasswordRequest &request) {
          m_requests.append(request);
          if (m_onAsk)
              m_onAsk(request);
          return nextAnswer(m_answers);
      })
{
    QObject::connect(&m_session, &CaptureSession::finished, [this](const CaptureSession::Outcome &outcome) {
        m_outcomes.append(outcome);
        // Carried over as a front end would, so that the next capture() goes on from the number
        // this one ended with.
        m_request.counter = outcome.counter;
        if (outcome.kind == CaptureSession::Outcome::Kind::Saved)
            m_saves.append(outcome);
        if (outcome.kind == CaptureSession::Outcome::Kind::Failed)
            m_failures.append(outcome.failure);
        // Warnings go here as well, so a capture that was saved can still leave entries in
        // m_failures.
        m_failures.append(outcome.warnings);
    });
    QObject::connect(&m_session, &CaptureSession::output, [this](const QByteArray &bytes) { m_output += bytes; });
}

bool TestSession::capture(int timeoutMs)
{
    QSignalSpy ended(&m_session, &CaptureSession::finished);
    if (!m_session.start(m_request))
        return false;
    // The signal may already have come during start(); waiting then would be for a second one and
    // run into the timeout. False means not started, not ended in time, or still running.
    return (ended.count() > 0 || ended.wait(timeoutMs)) && !m_session.isRunning();
}

// Set in this process's environment, which the loader started later inherits. The destructor
// unsets the names; it does not restore values they had before.
SimulatedHandheld::SimulatedHandheld(std::initializer_list<std::pair<const char *, QByteArray>> settings)
{
    for (const auto &[name, value] : settings) {
        qputenv(name, value);
        m_names.append(name);
    }
}

SimulatedHandheld::~SimulatedHandheld()
{
    for (const QByteArray &name : m_names)
        qunsetenv(name.constData());
}

QString SimulatedHandheld::program()
{
    return QStringLiteral(KESTRIX_SIMHANDHELD);
}

// Runs the program directly, without a capture session. The settings go only into the child's
// environment, so a SimulatedHandheld alive in the test still counts, except where a name is given
// here again.
QByteArray SimulatedHandheld::bitmap(std::initializer_list<std::pair<const char *, QByteArray>> settings)
{
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : settings)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    process.setProcessEnvironment(env);
    const QString path = dir.filePath("screen.bmp");
    process.start(program(), {"-u", "screenshot", path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("the simulated handheld failed (%s, exit code %d): %s", qPrintable(process.errorString()),
                 process.exitCode(), process.readAll().constData());
        return {};
    }
    // Read before `dir` goes out of scope, which deletes the folder and the bitmap with it.
    return readFile(path);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A state file holding "7" and a line feed gives 7; a missing, empty or non-numeric one gives -1.
int triesLeft(const QString &state)
{
    bool ok = false;
    const int tries = readFile(state).trimmed().toInt(&ok);
    return ok ? tries : -1;
}

// True only when every byte was accepted: write() returns -1 on an error, which never equals the
// size.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::optional<RgbImage> decodeBitmap(const QByteArray &bytes)
{
    return BitmapReader::decode(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

bool captureAndWait(TForm_Main &form, int timeoutMs)
{
    // The spy must exist before the click, since a capture that ends within the click would
    // otherwise go unseen.
    QSignalSpy ended(&form, &TForm_Main::captureEnded);
    QTest::mouseClick(form.ButtonSnap, Qt::LeftButton);
    return ended.count() > 0 || ended.wait(timeoutMs);
}

// Sorted by name, so that tests can compare whole lists; hidden files are listed too, and a
// missing folder gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
