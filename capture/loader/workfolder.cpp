#include "capture/loader/workfolder.h"

#include "capture/loader/folderchecks.h"
#include "capture/saving/temporaryname.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

namespace {

QString lockPath(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(WorkFolder::LockName);
}

bool olderThanGrace(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    return modified.isValid()
        && modified.msecsTo(QDateTime::currentDateTimeUtc())
        > std::chrono::milliseconds(WorkFolder::UnlockedGrace).count();
}

QFileInfoList entriesOf(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Everything but the lock, so that the folder stays locked until it is empty.
void removeAllButLock(const QString &folder)
{
    for (const QFileInfo &entry : entriesOf(folder)) {
        if (entry.fileName() == QLatin1String(WorkFolder::LockName))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// The lock is released only once the folder is empty, and the empty folder then goes.
// Between the two the folder is unlocked but freshly changed, which another copy's
// clean-up leaves alone.
bool removeLocked(const QString &folder, QLockFile &lock)
{
    removeAllButLock(folder);
    lock.unlock();
    return QDir().rmdir(folder);
}

bool holdsOnly(const QString &folder, const QStringList &names)
{
    const QFileInfoList entries = entriesOf(folder);
    return std::all_of(entries.begin(), entries.end(), [&](const QFileInfo &entry) {
        return entry.isFile() && !entry.isSymLink() && names.contains(entry.fileName());
    });
}

// Takes the folder's lock when no running copy holds it.
bool lockLeftover(QLockFile &lock, const QString &folder, const QStringList &captureFiles)
{
    const QString path = lockPath(folder);
    if (!QFileInfo::exists(path)) {
        // Unlocked: a killed copy's, or one another copy is making right now.
        QStringList names = captureFiles;
        names << QLatin1String(WorkFolder::LockName) + QLatin1String(".rmlock");
        return olderThanGrace(folder) && holdsOnly(folder, names) && lock.tryLock(0);
    }
    // A stale lock is replaced by ours; a live one, or one of another machine, stays.
    if (lock.tryLock(0))
        return true;
    // A lock cut short (a power loss before it reached the disk) names no process at all.
    return lock.error() == QLockFile::LockFailedError && !lock.getLockInfo(nullptr, nullptr, nullptr)
        && olderThanGrace(path) && lock.removeStaleLockFile() && lock.tryLock(0);
}

} // namespace

WorkFolder::WorkFolder(const QString &path, int fd, std::unique_ptr<QLockFile> lock)
    : m_path(path), m_fd(fd), m_lock(std::move(lock))
{
}

bool WorkFolder::prepareBase(const QString &base, bool own)
{
    if (!own)
        return QDir().mkpath(base);
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString parent = QFileInfo(base).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    if (QDir().mkdir(base, ownerOnly))
        return true;
    // An older Kestrix made it with the umask's permissions. Only a real folder of ours
    // is tightened; anything else is used as it is, as a shared temporary folder is.
    if (Platform::isOwnFolder(base))
        QFile::setPermissions(base, ownerOnly);
    return QFileInfo(base).isDir();
}

std::unique_ptr<WorkFolder> WorkFolder::create(const QString &base, int baseFd)
{
    QString path;
    const int fd = Platform::makePrivateFolder(baseFd, base, QLatin1String(NamePrefix), path);
    if (fd < 0)
        return {};
    auto lock = std::make_unique<QLockFile>(lockPath(path));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        QDir().rmdir(path); // only if empty: a lock there is not ours to remove
        Platform::closeFolder(fd);
        return {};
    }
    return std::unique_ptr<WorkFolder>(new WorkFolder(path, fd, std::move(lock)));
}

WorkFolder::~WorkFolder()
{
    removeLocked(m_path, *m_lock);
    Platform::closeFolder(m_fd);
}

QString WorkFolder::openedFilePath(const QString &name) const
{
    return Platform::pathThrough(m_fd, m_path, name);
}

QString WorkFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

QStringList WorkFolder::removeLeftovers(const QStringList &bases, const QStringList &captureFiles)
{
    const QString pattern = QLatin1String(NamePrefix) + QStringLiteral("XXXXXX");
    QStringList removed;
    QStringList seen;
    for (const QString &base : bases) {
        const QString cleanBase = QDir::cleanPath(base);
        if (seen.contains(cleanBase))
            continue;
        seen << cleanBase;
        QDirIterator it(cleanBase, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            // A shared temporary folder holds other users' and other programs' folders too.
            if (!isTemporaryName(it.fileName(), pattern) || !Platform::isOwnFolder(folder))
                continue;
            QLockFile lock(lockPath(folder));
            lock.setStaleLockTime(0); // a live copy's lock is never stale, however old
            if (!lockLeftover(lock, folder, captureFiles))
                continue;
            if (removeLocked(folder, lock))
                removed << folder;
        }
    }
    return removed;
}
