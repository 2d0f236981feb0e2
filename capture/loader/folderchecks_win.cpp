#include "capture/loader/folderchecks.h"

#include <QFileInfo>

namespace Platform {

bool allowsPrograms(const QString &)
{
    return true;
}

bool isOwnFolder(const QString &path)
{
    // The temporary and cache folders here are the user's own.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

} // namespace Platform
