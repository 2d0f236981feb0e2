#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

bool Platform::damaged()
{
    QFile file(open().fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (content.isEmpty())
        return false;
    // A copy under a name of its own is read afresh, not taken from QSettings' cache.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush())
        return false;
    QSettings read(copy.fileName(), QSettings::IniFormat);
    read.allKeys(); // a group's lines are parsed only when asked for
    return read.status() == QSettings::FormatError;
}

QString Platform::cannotReadText(bool damaged)
{
    const QString path = QDir::toNativeSeparators(open().fileName());
    const QString defaults = QStringLiteral("而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。");
    if (damaged)
        return QStringLiteral("配置文件 %1 已损坏，有些内容读不出来：读不出的文件夹、文件名或格式这次没有用上，").arg(path)
            + defaults + QStringLiteral("\nDamaged settings file %1").arg(path);
    const QString why = QFileInfo(open().fileName()).isDir() ? QStringLiteral("在它的位置上是一个文件夹")
                                                            : QStringLiteral("没有读取它的权限");
    return QStringLiteral("读不出配置文件 %1：%2。这次没有用上其中保存的文件夹、文件名和格式，").arg(path, why) + defaults
        + QStringLiteral("\nCannot read %1").arg(path);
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
