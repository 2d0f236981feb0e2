#include "capture/loader/programmemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

int programInMemory(const QByteArray &program)
{
    if (program.isEmpty())
        return -1;
    const int fd = ::memfd_create("JavaLoader", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    for (qsizetype done = 0; done < program.size();) {
        const ssize_t wrote = ::write(fd, program.constData() + done, size_t(program.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            ::close(fd);
            return -1;
        }
        done += wrote;
    }
    // Not even this user's other processes can change it through /proc once sealed.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString programInMemoryPath(int fd)
{
    // What fexecve() itself falls back to; here the exec is QProcess's, which reports a failure.
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

void closeProgram(int fd)
{
    ::close(fd);
}

} // namespace Platform
