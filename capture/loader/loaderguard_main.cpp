// The loader's guard: the program a capture starts, which starts the loader as its child
// and stays the parent and the subreaper of everything the loader starts. It ends with the
// loader, once everything the loader left running has been ended too; when asked to end
// (SIGTERM: the run called off) or when Kestrix is gone (the lifeline's end), it ends them
// all and itself. It is run from memory as Kestrix embeds it, so it is small and plain C.
//
//   kestrix-loaderguard LIFELINE REPORT PROGRAM_FD PROGRAM ARG0 ARGS...
//
// LIFELINE: a descriptor whose writing end only Kestrix holds; REPORT: one to write the
// loader's exec error to (errno as 4 bytes), so that Kestrix tells a loader that cannot be
// started from one that failed; PROGRAM_FD: the loader in memory, run with fexecve and left
// open for a script's interpreter, or -1 to run the file PROGRAM.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

volatile sig_atomic_t endAsked = 0;

void askEnd(int)
{
    endAsked = 1;
}

void wake(int)
{
}

// Kills every child of the guard, as the kernel lists them (one thread: its task's list is
// all of them); -1 when the list cannot be read.
int killChildren()
{
    char path[64] = "/proc/self/task/";
    char digits[16];
    int count = 0;
    for (unsigned v = unsigned(::getpid()); v > 0 && count < 15; v /= 10)
        digits[count++] = char('0' + v % 10);
    int at = 16;
    while (count > 0)
        path[at++] = digits[--count];
    const char tail[] = "/children";
    for (unsigned i = 0; i < sizeof tail; ++i)
        path[at++] = tail[i];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int killed = 0;
    long pid = 0;
    char chunk[1024];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] >= '0' && chunk[i] <= '9') {
                pid = pid * 10 + (chunk[i] - '0');
                continue;
            }
            if (pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0)
                ++killed;
            pid = 0;
        }
    }
    if (pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0)
        ++killed;
    ::close(fd);
    return killed;
}

// Ends the loader's group and then every process that is, or becomes, the guard's child:
// as the subreaper, each orphan of the loader comes to it, however it left the loader's
// group, session or environment, and a killed child's own children come next.
void endEverything(pid_t loaderGroup)
{
    ::kill(-loaderGroup, SIGKILL);
    for (int unlisted = 0;;) {
        const int killed = killChildren();
        int status;
        const pid_t ended = ::waitpid(-1, &status, killed > 0 ? 0 : WNOHANG);
        if (ended > 0) {
            unlisted = 0;
            continue;
        }
        if (ended < 0 && errno == EINTR)
            continue;
        if (ended < 0 || killed < 0)
            return; // none left; or they cannot be listed, and the group was all there was to end
        // A child the list missed (just born, or just come to the guard) shows in the next reading.
        if (++unlisted > 5000)
            return;
        const struct timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

[[noreturn]] void exitAs(int status)
{
    if (WIFSIGNALED(status)) {
        // The loader's death by a signal, passed on as such, without a core of the guard.
        const int signal = WTERMSIG(status);
        struct rlimit cores{};
        ::getrlimit(RLIMIT_CORE, &cores);
        cores.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &cores);
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
}

int number(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= -1 && value < 1 << 20 ? int(value) : -2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6)
        return 127;
    const int lifeline = number(argv[1]), report = number(argv[2]), program = number(argv[3]);
    if (lifeline < -1 || report < -1 || program < -1)
        return 127;
    // Without it (an old kernel) only the loader's group is ended, not what left it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (lifeline >= 0)
        ::fcntl(lifeline, F_SETFD, FD_CLOEXEC);
    if (report >= 0)
        ::fcntl(report, F_SETFD, FD_CLOEXEC);

    // Blocked before the loader exists, so that none of its ends goes unseen.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, &old);
    const pid_t loader = ::fork();
    if (loader < 0)
        return 127;
    if (loader == 0) {
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        ::setpgid(0, 0);
        if (program >= 0)
            ::fexecve(program, argv + 5, environ);
        else
            ::execv(argv[4], argv + 5);
        const int error = errno;
        if (report >= 0)
            (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(loader, loader); // the loader does so too: whichever runs first
    if (program >= 0)
        ::close(program);
    if (report >= 0)
        ::close(report);
    struct sigaction action{};
    action.sa_handler = askEnd;
    ::sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = wake;
    ::sigaction(SIGCHLD, &action, nullptr);
    // The loader's output and input pipes see their end with the loader, not the guard.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);

    sigset_t waiting = old;
    sigdelset(&waiting, SIGCHLD);
    sigdelset(&waiting, SIGTERM);
    for (;;) {
        int status = 0;
        for (pid_t ended; (ended = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (ended == loader) {
                endEverything(loader);
                exitAs(status);
            }
        }
        if (endAsked) {
            endEverything(loader);
            return 1;
        }
        struct pollfd watch{lifeline, POLLIN, 0};
        const int ready = ::ppoll(&watch, lifeline < 0 ? 0 : 1, nullptr, &waiting);
        if (ready > 0) {
            char byte;
            if (::read(lifeline, &byte, 1) <= 0) {
                endEverything(loader);
                return 1;
            }
        } else if (ready < 0 && errno != EINTR) {
            endEverything(loader);
            return 1;
        }
    }
}
