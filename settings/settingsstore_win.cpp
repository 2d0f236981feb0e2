#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include <QStandardPaths>

#include <windows.h>

namespace {

// Under HKEY_CURRENT_USER.
constexpr wchar_t StoreKey[] = L"SOFTWARE\\kestrix";

QString keyName()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(StoreKey);
}

} // namespace

namespace SettingsStore {

QSettings Platform::open()
{
    // Named in full: with an organisation alone Qt would use a subkey of it.
    return QSettings(keyName(), QSettings::NativeFormat);
}

QString Platform::cannotWriteText()
{
    return QStringLiteral("设置没能写入注册表项 %1：可能没有写入它的权限。请让它可以写入后再试。").arg(keyName());
}

QString Platform::refusal()
{
    return {}; // the registry holds only what its values can
}

QString Platform::keepDamaged()
{
    return {};
}

bool Platform::damaged()
{
    return false; // the registry holds values, not text to parse
}

QString Platform::cannotReadText(bool)
{
    return QStringLiteral("读不出注册表项 %1：可能没有读取它的权限。这次没有用上其中保存的文件夹、文件名和格式，"
                          "而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。\nCannot read %1")
        .arg(keyName());
}

QString Platform::storeLockPath()
{
    return {};
}

QString Platform::counterLockPath()
{
    // The registry has no locks of its own: a file in the user's local application data.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kestrix/counter.lock");
}

void ensureExists()
{
    // Writing no value, QSettings leaves the key uncreated.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, StoreKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) == ERROR_SUCCESS)
        ::RegCloseKey(key);
}

} // namespace SettingsStore
