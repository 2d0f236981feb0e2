#include "cli/terminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace Terminal {

namespace {

termios savedMode;
volatile std::sig_atomic_t echoOff = 0;

// Ctrl+C at the prompt must not leave the terminal without echo.
extern "C" void restoreAndDie(int signal)
{
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line of `fd` as UTF-8.
std::optional<QString> readLineFrom(int fd)
{
    std::optional<QByteArray> bytes = readByteLine([fd](char &c) {
        for (;;) {
            const ssize_t n = ::read(fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            return n == 1;
        }
    });
    if (!bytes)
        return std::nullopt;
    const QString line = QString::fromUtf8(*bytes);
    bytes->fill('\0');
    return line;
}

} // namespace

void write(Stream stream, const QString &text)
{
    std::FILE *const file = stream == Stream::Out ? stdout : stderr;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    std::fflush(file);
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
    struct sigaction action{}, oldInt{}, oldTerm{}, oldHup{};
    action.sa_handler = restoreAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    ::sigaction(SIGHUP, &action, &oldHup);
    // Echo goes off before the prompt shows: a password typed the moment it appears is
    // neither shown nor thrown away with what was typed before it.
    std::optional<QString> secret;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0) {
        echoOff = 1;
        write(Stream::Err, prompt);
        secret = readLineFrom(STDIN_FILENO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
        echoOff = 0;
    } else {
        write(Stream::Err, prompt);
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    if (!secret)
        write(Stream::Err, QStringLiteral("\n"));
    return secret;
}

std::optional<QString> readLine()
{
    return readLineFrom(STDIN_FILENO);
}

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void passSignalOn(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void onInterrupt(QObject *context, std::function<void(int status)> handler)
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            handler(128 + byte); // as a shell reports a program a signal ended
    });
    struct sigaction action{};
    action.sa_handler = passSignalOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace Terminal
