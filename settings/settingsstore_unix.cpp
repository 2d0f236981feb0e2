#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsStore {

namespace {

constexpr qint64 LargestFile = 1024 * 1024;

// Where QSettings keeps the store, known without a QSettings, which reads it at once.
QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kestrix.conf");
}

} // namespace

QString Platform::refusal()
{
    const QByteArray path = QFile::encodeName(storePath());
    // Without waiting: a FIFO in its place opens at once, and is then refused.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {}; // none yet, or not to be read: QSettings says which
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known)
        return {};
    if (S_ISDIR(info.st_mode))
        return {}; // told as a folder in its place
    if (!S_ISREG(info.st_mode))
        return S_ISFIFO(info.st_mode) ? QStringLiteral("在它的位置上是一个命名管道，不是普通文件")
                                      : QStringLiteral("在它的位置上是一个设备或别的特殊文件，不是普通文件");
    if (info.st_size > LargestFile)
        return QStringLiteral("它有 %1 字节，比任何配置文件都大得多（最多 1 MiB）").arg(qint64(info.st_size));
    return {};
}

// $XDG_CONFIG_HOME/kestrix.conf, the values in its [General] group.
QSettings Platform::open()
{
    if (!refusal().isEmpty())
        // Nothing to read there, and a write finds no folder to go to: the file stays as it is.
        return QSettings(QStringLiteral("/proc/self/kestrix-settings-refused/kestrix.conf"), QSettings::IniFormat);
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kestrix"));
}

QString Platform::keepDamaged()
{
    const QString path = storePath(), copy = path + QStringLiteral(".damaged");
    QFile::remove(copy);
    return QFile::copy(path, copy) ? copy : QString();
}

QString Platform::cannotWriteText()
{
    const QString path = QDir::toNativeSeparators(storePath());
    if (const QString why = refusal(); !why.isEmpty())
        return QStringLiteral("设置没有写入配置文件 %1：%2，Kestrix 不读也不替换它。请把它移走后再试。").arg(path, why);
    return QStringLiteral("设置没能写入配置文件 %1：它或它所在的文件夹可能是只读的，或者磁盘已满。请让它可以写入后再试。").arg(path);
}

bool Platform::damaged()
{
    if (!refusal().isEmpty())
        return false;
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
    const QString path = QDir::toNativeSeparators(storePath());
    const QString defaults = QStringLiteral("而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。");
    if (damaged) {
        const QString kept = keepDamaged();
        const QString copy = kept.isEmpty() ? QString()
                                            : QStringLiteral("损坏的文件原样留在了 %1；下次保存设置时写入一个完好的。")
                                                  .arg(QDir::toNativeSeparators(kept));
        return QStringLiteral("配置文件 %1 已损坏，有些内容读不出来：读不出的文件夹、文件名或格式这次没有用上，").arg(path)
            + defaults + copy + QStringLiteral("\nDamaged settings file %1").arg(path);
    }
    QString why = refusal();
    if (why.isEmpty())
        why = QFileInfo(storePath()).isDir() ? QStringLiteral("在它的位置上是一个文件夹") : QStringLiteral("没有读取它的权限");
    return QStringLiteral("读不出配置文件 %1：%2。这次没有用上其中保存的文件夹、文件名和格式，").arg(path, why) + defaults
        + QStringLiteral("\nCannot read %1").arg(path);
}

QString Platform::storeLockPath()
{
    return storePath() + QStringLiteral(".lock");
}

QString Platform::counterLockPath()
{
    return QFileInfo(storePath()).absolutePath() + QStringLiteral("/kestrix-counter.lock");
}

void ensureExists()
{
    // QSettings writes nothing until a value changes; the first run still leaves an empty store.
    const QString path = storePath();
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
}

} // namespace SettingsStore
