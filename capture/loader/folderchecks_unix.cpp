#include "capture/loader/folderchecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

bool allowsPrograms(const QString &folder)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return true; // let the start itself say what is wrong
    return !(info.f_flag & ST_NOEXEC);
}

bool isOwnFolder(const QString &path)
{
    struct stat info;
    // lstat() does not follow a link, so a link to a folder fails S_ISDIR even when its target
    // would pass.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid();
}

namespace {

// A group of this user alone, as a user private group is (named after the user, no other
// member): writable by it is writable by no one else. Who else has it as their own group
// is not looked up; such a group is the user's by the system's convention.
bool ownPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    char buffer[16384];
    struct passwd user, *userFound = nullptr;
    struct group group, *groupFound = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer, sizeof buffer / 2, &userFound) != 0 || !userFound
        || ::getgrgid_r(gid, &group, buffer + sizeof buffer / 2, sizeof buffer / 2, &groupFound) != 0 || !groupFound)
        return false;
    if (std::strcmp(group.gr_name, user.pw_name) != 0)
        return false;
    for (char **member = group.gr_mem; *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
}

// Why a stranger could change what is in the folder `info` describes; empty when no one can.
QString strangerMayChange(const struct stat &info, const QString &name, bool ownRequired)
{
    const uid_t me = ::geteuid();
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 不是文件夹").arg(name);
    if (info.st_uid != me && (ownRequired || info.st_uid != 0))
        return QStringLiteral("文件夹 %1 属于另一个用户（uid %2）").arg(name).arg(info.st_uid);
    const mode_t strangers = ownPrivateGroup(info.st_gid) ? S_IWOTH : S_IWGRP | S_IWOTH;
    if ((info.st_mode & strangers) && (ownRequired || !(info.st_mode & S_ISVTX)))
        return QStringLiteral("别的用户也能在文件夹 %1 里写入").arg(name);
    return {};
}

} // namespace

int openPrivateBase(const QString &base, bool shared, QString &why)
{
    const QString canonical = QFileInfo(base).canonicalFilePath();
    if (canonical.isEmpty()) {
        why = QStringLiteral("找不到文件夹 %1").arg(QDir::toNativeSeparators(base));
        return -1;
    }
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString reached = QStringLiteral("/");
    const QStringList parts = canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; fd >= 0; ++i) {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            fd = -1;
            break;
        }
        const bool last = i == parts.size();
        why = strangerMayChange(info, QDir::toNativeSeparators(reached), last && !shared);
        if (!why.isEmpty()) {
            ::close(fd);
            return -1;
        }
        if (last)
            return fd;
        // Each step from the one opened, never through a link another could have put there.
        const int next = ::openat(fd, QFile::encodeName(parts.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        reached = QLatin1Char('/') + QStringList(parts.mid(0, i + 1)).join(QLatin1Char('/'));
    }
    why = QStringLiteral("打不开文件夹 %1").arg(QDir::toNativeSeparators(reached));
    return -1;
}

int makePrivateFolder(int baseFd, const QString &base, const QString &prefix, QString &path)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
        const QByteArray encoded = QFile::encodeName(name);
        if (::mkdirat(baseFd, encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Checked again as opened: only this user may enter it.
        const int fd = ::openat(baseFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0) {
            path = base + QLatin1Char('/') + name;
            return fd;
        }
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return -1;
}

QString pathThrough(int folderFd, const QString &, const QString &name)
{
    return QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd).arg(name);
}

void closeFolder(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace Platform
