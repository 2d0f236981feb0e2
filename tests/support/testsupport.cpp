#include "tests/support/testsupport.h"

#include "capture/image/bitmapreader.h"
#include "capture/loader/loaderrun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The store the program uses: HKEY_CURRENT_USER\SOFTWARE\kestrix.
constexpr const wchar_t *StoreKey = L"SOFTWARE\\kestrix";
const QString RegistryKey = QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(StoreKey);

// The profile's desktop, as the shell finds it: pointed at the test home's "Desktop".
const QString ShellFolders = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");

void clearRegistry()
{
    QSettings(RegistryKey, QSettings::NativeFormat).clear();
    ::RegDeleteKeyW(HKEY_CURRENT_USER, StoreKey);
}

// Reads a value of HKEY_CURRENT_USER as it is stored, type and bytes (the shell's folders
// are REG_EXPAND_SZ), and returns what puts it back so, or removes it if it was not there.
std::function<void()> savedValue(const wchar_t *key, const wchar_t *name)
{
    DWORD type = 0, size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
        return [key, name] { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name); };
    auto bytes = std::make_shared<std::vector<BYTE>>(size);
    ::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, bytes->data(), &size);
    bytes->resize(size);
    return [key, name, type, bytes] {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, bytes->data(), DWORD(bytes->size()));
    };
}

constexpr const wchar_t *ShellFoldersKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
#endif

} // namespace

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
#ifdef Q_OS_WIN
    // The registry and the profile's cache folder are not redirected to the home on
    // Windows: start each test with them clean, and give the user's values back after.
    if (storeExists()) {
        for (const wchar_t *name : {L"snappath", L"snapname", L"jishu"})
            m_restoreProfile.push_back(savedValue(StoreKey, name));
    }
    m_restoreProfile.push_back(savedValue(ShellFoldersKey, L"Desktop"));
    clearRegistry();
    QDir(workBase()).removeRecursively();
    QSettings(ShellFolders, QSettings::NativeFormat).setValue("Desktop", QDir::toNativeSeparators(m_dir.path() + "/Desktop"));
#endif
    // Whatever loader the build embeds, the tests capture from the simulated handheld.
    LoaderRun::setProgramSource(SimulatedHandheld::program());
}

TestHome::~TestHome()
{
    LoaderRun::setProgramSource(SimulatedHandheld::program());
    QDir::setCurrent(m_oldCwd);
#ifdef Q_OS_WIN
    clearRegistry();
    for (const auto &restore : m_restoreProfile)
        restore();
#endif
}

bool TestHome::storeExists() const
{
#ifdef Q_OS_WIN
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, StoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
#else
    return QFile::exists(configFile());
#endif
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
    return QDir(workBase()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

QString TestHome::makeFolder(const QString &relative) const
{
    const QString folder = m_dir.path() + "/" + relative;
    QDir().mkpath(folder);
    return folder;
}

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
#ifdef Q_OS_WIN
    // The same values in the registry, each with the type QSettings gives it there:
    // text as REG_SZ, a list as REG_MULTI_SZ, bytes as REG_BINARY, a number as REG_DWORD.
    const QSettings ini(configFile(), QSettings::IniFormat);
    clearRegistry();
    QSettings registry(RegistryKey, QSettings::NativeFormat);
    for (const QString &key : ini.allKeys())
        registry.setValue(key, ini.value(key));
    registry.sync();
    QFile::remove(configFile());
#endif
}

QString TestHome::configValue(const QString &key) const
{
#ifdef Q_OS_WIN
    QSettings settings(RegistryKey, QSettings::NativeFormat);
#else
    QSettings settings(configFile(), QSettings::IniFormat);
#endif
    return settings.value(key).toString();
}

bool TestHome::hasConfigValue(const QString &key) const
{
#ifdef Q_OS_WIN
    QSettings settings(RegistryKey, QSettings::NativeFormat);
#else
    QSettings settings(configFile(), QSettings::IniFormat);
#endif
    return settings.contains(key);
}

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

ReportRecorder::ReportRecorder()
{
    Reports::setHook([this](const Reports::Report &report) {
        m_reports.append(report);
        if (m_onReport)
            m_onReport(report);
    });
    Reports::setPasswordHook([this](const PasswordRequest &request) {
        m_passwordRequests.append(request);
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

TestSession::TestSession()
    : m_request(CaptureRequest::fromStoredChoices()), m_session([this](const PasswordRequest &request) {
          m_requests.append(request);
          if (m_onAsk)
              m_onAsk(request);
          return nextAnswer(m_answers);
      })
{
    QObject::connect(&m_session, &CaptureSession::finished, [this](const CaptureSession::Outcome &outcome) {
        m_outcomes.append(outcome);
        m_request.counter = outcome.counter;
        if (outcome.kind == CaptureSession::Outcome::Kind::Saved)
            m_saves.append(outcome);
        if (outcome.kind == CaptureSession::Outcome::Kind::Failed)
            m_failures.append(outcome.failure);
        m_failures.append(outcome.warnings);
    });
    QObject::connect(&m_session, &CaptureSession::output, [this](const QByteArray &bytes) { m_output += bytes; });
}

bool TestSession::capture(int timeoutMs)
{
    QSignalSpy ended(&m_session, &CaptureSession::finished);
    if (!m_session.start(m_request))
        return false;
    return (ended.count() > 0 || ended.wait(timeoutMs)) && !m_session.isRunning();
}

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
    return readFile(path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int triesLeft(const QString &state)
{
    bool ok = false;
    const int tries = readFile(state).trimmed().toInt(&ok);
    return ok ? tries : -1;
}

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
    QSignalSpy ended(&form, &TForm_Main::captureEnded);
    QTest::mouseClick(form.ButtonSnap, Qt::LeftButton);
    return ended.count() > 0 || ended.wait(timeoutMs);
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

bool processAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
#else
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
#endif
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool setAge(const QString &path, std::chrono::seconds age)
{
    // Not through QFile, which cannot open a folder to set its time.
#ifdef Q_OS_WIN
    // 100 ns steps since 1601, the file times' own clock.
    const qint64 ticks = (QDateTime::currentMSecsSinceEpoch() - qint64(age.count()) * 1000 + 11644473600000LL) * 10000;
    const FILETIME time{DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
    const HANDLE folder = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                        FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const bool set = ::SetFileTime(folder, nullptr, nullptr, &time);
    ::CloseHandle(folder);
    return set;
#else
    std::error_code error;
    std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()), std::filesystem::file_time_type::clock::now() - age, error);
    return !error;
#endif
}
