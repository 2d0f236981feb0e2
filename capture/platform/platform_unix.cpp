#include "capture/platform/platform.h"

#include "capture/loader/runmarker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QResource>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace Platform {

RenameResult renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(),
                  RENAME_NOREPLACE) == 0)
        return RenameResult::Done;
    if (errno == EEXIST)
        return RenameResult::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return RenameResult::Failed;
#endif
    // File systems without the no-replace rename (NFS, some FUSE ones) still refuse a link
    // over an existing name.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return RenameResult::Done;
    }
    return errno == EEXIST ? RenameResult::Taken : RenameResult::Failed;
}

namespace {

mode_t currentUmask()
{
    // Read where the kernel tells it: setting it to read it back races other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

} // namespace

bool giveNewFilePermissions(QFileDevice &file)
{
    return ::fchmod(file.handle(), 0666 & ~currentUmask()) == 0;
}

bool flushToDisk(QFileDevice &file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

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
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid();
}

bool argumentArrivesIntact(const QString &)
{
    return true; // the bytes go as they are
}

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

bool loaderListsDevices()
{
    return true;
}

QByteArray embeddedLoader()
{
    // Stored uncompressed: the registered resource lives as long as the program, so its
    // bytes are used where they are.
    const QResource resource(QStringLiteral(":/javaload/JavaLoaderEXE"));
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
}

namespace {

// A pipe that only this process writes to, for its whole life: its reading end reports the
// end of data once this process is gone, however it went (a kill too).
int lifelineReadEnd()
{
    static const int end = [] {
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        return fds[0];
    }();
    return end;
}

// Started from the loader's child before the loader runs: a copy of this process that
// ends the loader's whole group when this process dies, and ends itself soon after the
// group has gone. A parent-death signal on the loader alone would spare what the loader
// starts (the adapter's bjavaloader, a device daemon); the group goes whole. The guard is
// nobody's child but init's and in no group of the loader's, so a loader that waits for
// all its children, or ends its own group, is not held up by it or ends it early. Only
// async-signal-safe calls: this runs between fork and exec.
void startGroupGuard(int lifeline, pid_t group)
{
    if (lifeline < 0)
        return;
    const pid_t middle = ::fork();
    if (middle < 0)
        return; // the loader runs unguarded: as ended as before, only not on a kill
    if (middle > 0) {
        // Reaped at once: the guard itself is its child and goes to init.
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    if (::fork() != 0)
        ::_exit(0);
    ::setpgid(0, 0);
    // Nothing but the lifeline stays open here: the loader's output pipe and Qt's start-up
    // pipe must see their end when the loader ends, and the lifeline's writing end must go.
    for (int fd = 0; fd < lifeline; ++fd)
        ::close(fd);
    bool closed = false;
#ifdef SYS_close_range
    closed = ::syscall(SYS_close_range, unsigned(lifeline) + 1, ~0u, 0u) == 0;
#endif
    struct rlimit files;
    if (!closed && ::getrlimit(RLIMIT_NOFILE, &files) == 0)
        for (rlim_t fd = rlim_t(lifeline) + 1; fd < files.rlim_cur && fd < 65536; ++fd)
            ::close(int(fd));
    for (;;) {
        struct pollfd watch{lifeline, POLLIN, 0};
        const int ready = ::poll(&watch, 1, 1000);
        if (ready > 0) {
            char byte;
            if (::read(lifeline, &byte, 1) == 0) {
                // This process has ended. What the loader started outside its group
                // carries the run's mark: read it from the loader before it goes.
                char mark[256];
                const std::size_t length = RunMarker::read(group, mark, sizeof mark);
                ::kill(-group, SIGKILL);
                RunMarker::killCarriers(mark, length);
                ::_exit(0);
            }
        } else if (ready < 0 && errno != EINTR) {
            ::_exit(0); // cannot watch: the loader is only as ended as before
        }
        if (::kill(-group, 0) < 0 && errno == ESRCH)
            ::_exit(0); // the loader and all it started have ended
    }
}

} // namespace

void startInOwnGroup(QProcess &process)
{
    const int lifeline = lifelineReadEnd();
    process.setChildProcessModifier([lifeline] {
        ::setpgid(0, 0);
        startGroupGuard(lifeline, ::getpid());
    });
}

void killGroup(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace Platform
