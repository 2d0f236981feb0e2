#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The command line's console: text out in a form the terminal shows (UTF-8 on Unix; the
// console's own characters on Windows), and a secret read from the terminal without echo.
namespace Terminal {

enum class Stream { Out, Err };

// Writes the text as it stands, adding nothing.
void write(Stream stream, const QString &text);

// True when standard input is a terminal (a console on Windows) a person can type at.
bool inputIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal with echo off,
// restoring it after. Nothing at the end of input or when the terminal cannot be read.
std::optional<QString> readSecret(const QString &prompt);

// One line of standard input without its line end; nothing when input has ended first.
std::optional<QString> readLine();

// One line read a byte at a time through `readByte` (false at the end of input), so nothing
// after the line is taken from the input; without its line end. Nothing when input ends
// before any byte of a line. The caller wipes the bytes once it has decoded them.
std::optional<QByteArray> readByteLine(const std::function<bool(char &)> &readByte);

// Calls `handler` on the event loop's thread, with the exit status to end with, when the
// user presses Ctrl+C or the process is told to end (SIGINT, SIGTERM, SIGHUP on Unix),
// for as long as `context` lives. The loader runs in a process group of its own, which
// such a signal does not reach: the handler must end it. On Windows the loader's job
// object ends it with this process, so nothing is watched there.
void onInterrupt(QObject *context, std::function<void(int status)> handler);

}
