#include "cli/terminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace Terminal {

namespace {

termios savedMode;
volatile std::sig_atomic_t echoOff = 0;
volatile std::sig_atomic_t caught = 0;
int signalPipe[2] = {-1, -1};
bool outClosed = false; // standard output was closed when Kestrix started

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one handler of the ending signals: the terminal gets its echo back at once (Ctrl+C at
// the prompt), and the event loop is told, which ends the loader and then the process.
extern "C" void caughtSignal(int signal)
{
    const int saved = errno;
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
    if (caught == 0)
        caught = signal;
    if (signalPipe[1] >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    }
    errno = saved;
}

// A reader gone is told as a write error, not by a silent death: the file is saved by then.
// A handler, not SIG_IGN, so that the loader starts with the default again.
extern "C" void ignorePipe(int)
{
}

void handleEndingSignals(int flags)
{
    struct sigaction action{};
    action.sa_handler = caughtSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (const int signal : EndingSignals)
        ::sigaction(signal, &action, nullptr);
}

// One line of `fd` as UTF-8; nothing once the user interrupted the reading.
std::optional<QString> readLineFrom(int fd)
{
    std::optional<QByteArray> bytes = readByteLine([fd](char &c) {
        for (;;) {
            const ssize_t n = ::read(fd, &c, 1);
            if (n < 0 && errno == EINTR && caught == 0)
                continue;
            return n == 1;
        }
    });
    if (!bytes || caught != 0) {
        if (bytes)
            bytes->fill('\0');
        return std::nullopt;
    }
    const QString line = QString::fromUtf8(*bytes);
    bytes->fill('\0');
    return line;
}

} // namespace

void prepare()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            outClosed = true;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    struct sigaction action{};
    action.sa_handler = ignorePipe;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

std::optional<QString> write(Stream stream, const QString &text)
{
    std::FILE *const file = stream == Stream::Out ? stdout : stderr;
    if (stream == Stream::Out && outClosed)
        return QString::fromLocal8Bit(std::strerror(EBADF));
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file) == std::size_t(bytes.size());
    if (std::fflush(file) == 0 && written)
        return std::nullopt;
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(file);
    return QString::fromLocal8Bit(std::strerror(error));
}

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> readSecret(const QString &prompt)
{
    if (::tcgetattr(STDIN_FILENO, &savedMode) != 0)
        return std::nullopt;
    termios quiet = savedMode;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    struct sigaction old[std::size(EndingSignals)]{};
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], nullptr, &old[i]);
    // Without SA_RESTART: a signal ends the read at once.
    handleEndingSignals(0);
    std::optional<QString> secret;
    // Echo goes off before the prompt shows: what is typed at once is not shown either. A
    // signal from here on finds the mode to restore.
    echoOff = 1;
    if (caught == 0 && ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) {
        if (caught == 0) {
            write(Stream::Err, prompt);
            secret = readLineFrom(STDIN_FILENO);
        }
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
    }
    echoOff = 0;
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &old[i], nullptr);
    if (!secret)
        write(Stream::Err, QStringLiteral("\n"));
    return secret;
}

std::optional<QString> readLine()
{
    return readLineFrom(STDIN_FILENO);
}

void onInterrupt(QObject *context, std::function<void()> handler)
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
        }
        handler();
    });
    handleEndingSignals(SA_RESTART);
    // One that came before the handler was there is not lost.
    if (caught != 0)
        caughtSignal(caught);
}

int interruption()
{
    return caught;
}

void endByInterruption(int interruption)
{
    std::signal(interruption, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, interruption);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(interruption);
    std::_Exit(128 + interruption); // as a shell reports it, should the signal not end it
}

QString interruptionName(int interruption)
{
    switch (interruption) {
    case SIGINT:
        return QStringLiteral("Ctrl+C");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP（终端关闭了）");
    }
    return QStringLiteral("信号 %1").arg(interruption);
}

} // namespace Terminal
