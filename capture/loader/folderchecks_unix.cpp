/*
 * Answers both questions from what the system reports: the mount's flags, and the folder's own
 * type and owner.
 */
#include "capture/loader/folderchecks.h"

#include <QFile>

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

} // namespace Platform
