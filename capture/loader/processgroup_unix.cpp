#include "capture/loader/processgroup.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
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

// The run's mark in the loader's environment ("KESTRIX_CAPTURE_RUN=..."), read from
// /proc/<pid>/environ into `mark`; its length, 0 when there is none. Async-signal-safe.
std::size_t readMark(pid_t pid, char *mark, std::size_t room)
{
    char path[48] = "/proc/";
    char digits[16];
    int count = 0;
    for (unsigned v = unsigned(pid); v > 0 && count < 15; v /= 10)
        digits[count++] = char('0' + v % 10);
    std::size_t at = 6;
    while (count > 0)
        path[at++] = digits[--count];
    std::memcpy(path + at, "/environ", 9);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    static constexpr char Key[] = "KESTRIX_CAPTURE_RUN=";
    char chunk[4096];
    std::size_t matched = 0, length = 0;
    bool inMark = false, atStart = true;
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (inMark) {
                if (c == '\0') {
                    ::close(fd);
                    return length;
                }
                if (length + 1 >= room) {
                    ::close(fd);
                    return 0;
                }
                mark[length++] = c;
                continue;
            }
            if (c == '\0') {
                atStart = true;
                matched = 0;
                continue;
            }
            if (atStart && c == Key[matched]) {
                if (++matched == sizeof Key - 1) {
                    std::memcpy(mark, Key, matched);
                    length = matched;
                    inMark = true;
                }
                continue;
            }
            atStart = false;
        }
    }
    ::close(fd);
    return inMark ? length : 0;
}

// Kills every process whose environment holds `mark` as one entry. Async-signal-safe.
void killMarked(const char *mark, std::size_t length)
{
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(8) char entries[8192];
    for (long got; (got = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
            at += entry->d_reclen;
            long pid = 0;
            for (const char *c = entry->d_name; pid >= 0 && *c; ++c)
                pid = *c >= '0' && *c <= '9' && pid < 100'000'000 ? pid * 10 + (*c - '0') : -1;
            if (pid <= 0)
                continue;
            char found[256];
            const std::size_t size = readMark(pid_t(pid), found, sizeof found);
            if (size == length && std::memcmp(found, mark, length) == 0)
                ::kill(pid_t(pid), SIGKILL);
        }
    }
    ::close(dir);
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
                const std::size_t length = readMark(group, mark, sizeof mark);
                ::kill(-group, SIGKILL);
                if (length > 0)
                    for (int pass = 0; pass < 3; ++pass)
                        killMarked(mark, length);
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
