#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsStore {

// $XDG_CONFIG_HOME/kestrix.conf, the values in its [General] group.
QSettings Platform::open()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kestrix"));
}

QString Platform::cannotWriteText()
{
    return QStringLiteral("设置没能写入配置文件 %1：它或它所在的文件夹可能是只读的，或者磁盘已满。请让它可以写入后再试。")
        .arg(QDir::toNativeSeparators(open().fileName()));
}

QString Platform::counterLockPath()
{
    return QFileInfo(open().fileName()).absolutePath() + QStringLiteral("/kestrix-counter.lock");
}

void ensureExists()
{
    // QSettings writes nothing until a value changes; the first run still leaves an empty store.
    const QString path = Platform::open().fileName();
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
}

} // namespace SettingsStore
