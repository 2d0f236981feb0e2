#include "settings/settingsstore.h"
#include "settings/settingsstore_p.h"

#include "common/kestrixerror.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace SettingsStore {

std::optional<QString> read(const char *name)
{
    QSettings store = Platform::open();
    const QString key = QString::fromLatin1(name);
    if (!store.contains(key))
        return std::nullopt;
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        throw KestrixError(QStringLiteral("Invalid data type for '%1'").arg(key));
    return value.toString();
}

std::optional<QString> unreadableText()
{
    if (!Platform::refusal().isEmpty() || Platform::open().status() == QSettings::AccessError)
        return Platform::cannotReadText(false);
    if (Platform::damaged())
        return Platform::cannotReadText(true);
    return std::nullopt;
}

namespace {

// QSettings waits for its lock for ever: a copy that holds it and hangs would hang this one
// too. It is waited for here, for a while, and a write that would wait longer is not made.
void waitForStoreLock(const QString &key)
{
    const QString path = Platform::storeLockPath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QLockFile lock(path);
    if (lock.tryLock(StoreLockWaitMs)) {
        lock.unlock();
        return;
    }
    if (lock.error() != QLockFile::LockFailedError)
        return; // one that cannot be made: QSettings says what is wrong
    qint64 pid = 0;
    QString host, program;
    lock.getLockInfo(&pid, &host, &program);
    throw KestrixError(QStringLiteral("设置没有写入配置文件：另一个程序（%1，进程 %2）锁住它超过了 %3 秒（%4）。"
                                      "请关掉那个程序，或者在它已经不在时删掉这个锁文件，然后再试。")
                           .arg(program.isEmpty() ? QStringLiteral("?") : program)
                           .arg(pid)
                           .arg(StoreLockWaitMs / 1000)
                           .arg(QDir::toNativeSeparators(path))
                       + QStringLiteral("\nFailed to set data for '%1'").arg(key));
}

} // namespace

void write(const char *name, const QString &text)
{
    const QString key = QString::fromLatin1(name);
    waitForStoreLock(key);
    QSettings store = Platform::open();
    store.setValue(key, text);
    store.sync();
    // A FormatError here is about what was read back, not about the write: a damaged
    // file is replaced by a clean one holding the values that could be read.
    if (store.status() == QSettings::AccessError)
        throw KestrixError(Platform::cannotWriteText() + QStringLiteral("\nFailed to set data for '%1'").arg(key));
}

} // namespace SettingsStore
