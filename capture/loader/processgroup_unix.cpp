#include "capture/loader/processgroup.h"

#include "capture/loader/runmarker.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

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

} // namespace Platform
