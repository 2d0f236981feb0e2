/*
 * Puts a finished file in place on Windows. A save flushes the file before renaming it, so that
 * the final name does not stand for unwritten data.
 */
#include "capture/saving/filecommit.h"

#include <QDir>
#include <QFile>

#include <io.h>
#include <string>
#include <windows.h>

namespace Platform {

RenameResult renameNoReplace(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    const std::wstring src = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring dst = QDir::toNativeSeparators(to).toStdWString();
    // MOVEFILE_COPY_ALLOWED is not given either, so a move to another volume fails instead of
    // becoming a copy.
    if (::MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH))
        return RenameResult::Done;
    const DWORD error = ::GetLastError();
    return (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? RenameResult::Taken
                                                                          : RenameResult::Failed;
}

bool flushToDisk(QFileDevice &file)
{
    // Qt's own buffer must reach the system first, or FlushFileBuffers would miss it.
    return file.flush() && ::FlushFileBuffers(HANDLE(_get_osfhandle(file.handle())));
}

bool giveNewFilePermissions(QFileDevice &)
{
    return true; // the folder's inherited access rights apply already
}

} // namespace Platform
