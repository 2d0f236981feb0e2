/*
 * Fills in a missing or empty HOME from the effective user's password entry, and leaves it unset
 * when that entry has no absolute folder.
 */
#include "settings/homefolder.h"

#include <QByteArray>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Platform {

void prepareHomeFolder()
{
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to tell.
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        qputenv("HOME", QByteArray(found->pw_dir));
}

}
