#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <windows.h>

namespace {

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

} // namespace

// The registry and the profile's cache folder are not redirected to the home on
// Windows: start each test with them clean, and give the user's values back after.
void TestHome::isolateStore()
{
    if (storeExists()) {
        for (const wchar_t *name : {L"snappath", L"snapname", L"jishu"})
            m_restoreProfile.push_back(savedValue(StoreKey, name));
    }
    m_restoreProfile.push_back(savedValue(ShellFoldersKey, L"Desktop"));
    clearRegistry();
    QDir(workBase()).removeRecursively();
    QSettings(ShellFolders, QSettings::NativeFormat).setValue("Desktop", QDir::toNativeSeparators(m_dir.path() + "/Desktop"));
}

void TestHome::restoreStore()
{
    clearRegistry();
    for (const auto &restore : m_restoreProfile)
        restore();
}

bool TestHome::storeExists() const
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, StoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// The same values in the registry, each with the type QSettings gives it there:
// text as REG_SZ, a list as REG_MULTI_SZ, bytes as REG_BINARY, a number as REG_DWORD.
void TestHome::mirrorConfig() const
{
    const QSettings ini(configFile(), QSettings::IniFormat);
    clearRegistry();
    QSettings registry(RegistryKey, QSettings::NativeFormat);
    for (const QString &key : ini.allKeys())
        registry.setValue(key, ini.value(key));
    registry.sync();
    QFile::remove(configFile());
}

std::unique_ptr<QSettings> TestHome::openStore() const
{
    return std::make_unique<QSettings>(RegistryKey, QSettings::NativeFormat);
}

bool bypassesPermissions()
{
    return false;
}

bool rerunWithoutPermissionBypass()
{
    return false;
}

bool processAlive(qint64 pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

bool setAge(const QString &path, std::chrono::seconds age)
{
    // 100 ns steps since 1601, the file times' own clock; not through QFile, which cannot
    // open a folder to set its time.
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
}

bool loaderListsDevicesHere()
{
    return false;
}
