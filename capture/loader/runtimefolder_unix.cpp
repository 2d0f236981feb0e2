#include "capture/loader/runtimefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void prepareRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/kestrix-runtime-" + QByteArray::number(::geteuid());
    ::mkdir(path.constData(), 0700);
    // In a shared folder: only a real folder of ours that nobody else may enter will do.
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0)
        qputenv("XDG_RUNTIME_DIR", path);
}

} // namespace Platform
