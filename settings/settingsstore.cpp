#include "settingsstore.h"

#include "kestrixerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Under HKEY_CURRENT_USER.
constexpr wchar_t StoreKey[] = L"SOFTWARE\\kestrix";
#endif

// On Windows this is HKEY_CURRENT_USER\SOFTWARE\kestrix; elsewhere
// $XDG_CONFIG_HOME/kestrix.conf with the values in its [General] group.
QSettings openStore()
{
#ifdef Q_OS_WIN
    // Named in full: with an organisation alone Qt would use a subkey of it.
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(StoreKey), QSettings::NativeFormat);
#else
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kestrix"));
#endif
}

} // namespace

namespace SettingsStore {

void ensureExists()
{
#ifndef Q_OS_WIN
    // QSettings writes nothing until a value changes; the first run still leaves an empty store.
    const QString path = openStore().fileName();
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
#else
    // Writing no value, QSettings leaves the key uncreated.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, StoreKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) == ERROR_SUCCESS)
        ::RegCloseKey(key);
#endif
}

std::optional<QString> read(const char *name)
{
    QSettings store = openStore();
    const QString key = QString::fromLatin1(name);
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        throw KestrixError(QStringLiteral("Invalid data type for '%1'").arg(key));
    return value.toString();
}

void write(const char *name, const QString &text)
{
    QSettings store = openStore();
    const QString key = QString::fromLatin1(name);
    store.setValue(key, text);
    store.sync();
    // A FormatError here is about what was read back, not about the write: a damaged
    // file is replaced by a clean one holding the values that could be read.
    if (store.status() == QSettings::AccessError)
        throw KestrixError(QStringLiteral("Failed to set data for '%1'").arg(key));
}

} // namespace SettingsStore
