#include "capture/loader/folderchecks.h"

#include <QFileInfo>
#include <QTemporaryDir>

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

int openPrivateBase(const QString &base, bool, QString &why)
{
    // The profile's folders are private through their access rights.
    if (QFileInfo(base).isDir())
        return 0;
    why = QStringLiteral("找不到文件夹 %1").arg(base);
    return -1;
}

int makePrivateFolder(int, const QString &base, const QString &prefix, QString &path)
{
    QTemporaryDir dir(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return -1;
    dir.setAutoRemove(false);
    path = dir.path();
    return 0;
}

QString pathThrough(int, const QString &folderPath, const QString &name)
{
    return folderPath + QLatin1Char('/') + name;
}

void closeFolder(int)
{
}

} // namespace Platform
