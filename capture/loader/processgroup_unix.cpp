#include "capture/loader/processgroup.h"

#include "capture/loader/programmemory.h"

#include <QFile>
#include <QProcess>
#include <QResource>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

// A pipe that only this process writes to, for its whole life: its reading end reports the
// end of data once this process is gone, however it went (a kill too).
int lifelineReadEnd()
{
    static const int end = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        return fds[0];
    }();
    return end;
}

// The guard program (loaderguard_main.cpp), embedded and run from memory as the loader is;
// -1 where it cannot be had, and the loader then runs unguarded.
int guardProgram()
{
    static const int fd = [] {
        const QResource resource(QStringLiteral(":/javaload/LoaderGuard"));
        if (!resource.isValid())
            return -1;
        return programInMemory(resource.uncompressedData());
    }();
    return fd;
}

// One process's guarded start: the descriptors its child keeps across exec, and the pipe
// the guard tells a loader that could not be started through.
class GuardedStart : public QObject
{
public:
    explicit GuardedStart(QProcess &process) : QObject(&process) { setObjectName(Name); }
    ~GuardedStart() override { closeReport(); }
    static constexpr auto Name = "kestrix-loader-guard";

    static GuardedStart *of(QProcess &process)
    {
        // Found by name: the class has no meta-object of its own to cast by.
        return static_cast<GuardedStart *>(
            process.findChild<QObject *>(QLatin1String(Name), Qt::FindDirectChildrenOnly));
    }

    void closeReport()
    {
        for (int &fd : report) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

    bool guarded = false;
    int keep[3] = {-1, -1, -1}; // read by the child between fork and exec
    int report[2] = {-1, -1};
};

} // namespace

void startInOwnGroup(QProcess &process)
{
    auto *start = new GuardedStart(process);
    // QProcess runs this in a vfork()ed child that shares this process's memory: only
    // calls on the child's own descriptors and process group here.
    process.setChildProcessModifier([start] {
        ::setpgid(0, 0);
        for (const int fd : start->keep)
            if (fd >= 0)
                ::fcntl(fd, F_SETFD, 0);
    });
}

void startGuarded(QProcess &process, const QString &program, int programFd, const QStringList &arguments)
{
    GuardedStart *start = GuardedStart::of(process);
    start->closeReport();
    const int guard = guardProgram();
    start->guarded = guard >= 0 && ::pipe2(start->report, O_CLOEXEC) == 0;
    if (!start->guarded) {
        start->keep[0] = programFd;
        start->keep[1] = start->keep[2] = -1;
        process.start(programFd >= 0 ? programInMemoryPath(programFd) : program, arguments);
        return;
    }
    const int lifeline = lifelineReadEnd();
    start->keep[0] = lifeline;
    start->keep[1] = start->report[1];
    start->keep[2] = programFd;
    const QStringList guardArguments = QStringList{QString::number(lifeline), QString::number(start->report[1]),
                                                   QString::number(programFd), program,
                                                   QStringLiteral("JavaLoader")}
        + arguments;
    process.start(programInMemoryPath(guard), guardArguments);
    ::close(start->report[1]);
    start->report[1] = -1;
}

bool programFailedToStart(QProcess &process)
{
    GuardedStart *start = GuardedStart::of(process);
    if (!start->guarded || start->report[0] < 0)
        return false;
    int error = 0;
    ssize_t got;
    while ((got = ::read(start->report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    start->closeReport();
    return got == ssize_t(sizeof error);
}

void killGroup(QProcess &process)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    if (GuardedStart::of(process)->guarded) {
        // The guard ends the loader and all it started, then itself.
        ::kill(pid_t(pid), SIGTERM);
        return;
    }
    ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

} // namespace Platform
