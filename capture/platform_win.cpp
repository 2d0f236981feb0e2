/*
 * Carries out file renames, disk flushes, folder checks and child-process control on Windows,
 * partly through Win32 and partly through Qt. The functions keep no state between calls.
 */
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <io.h>
#include <windows.h>

namespace Platform {

RenameResult renameNoReplace(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    const std::wstring src = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring dst = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH))
        return RenameResult::Done;
    // Read straight after the failed move, before another system call can overwrite it.
    const DWORD error = ::GetLastError();
    return (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? RenameResult::Taken
                                                                          : RenameResult::Failed;
}

bool flushToDisk(QFileDevice &file)
{
    // Qt's own buffer must reach the system first, or FlushFileBuffers would miss those bytes. The
    // file must still be open, as its descriptor is turned into a Win32 handle.
    return file.flush() && ::FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
}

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

void startInOwnGroup(QProcess &process)
{
    // Qt runs the modifier while starting the process, so this must be called before start(). The
    // flags are added to Qt's own, not put in their place.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
}

void killGroup(QProcess &process)
{
    process.kill();
}

} // namespace Platform
