#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The command line's console: text out in a form the terminal shows (UTF-8 on Unix; the
// console's own characters on Windows), a secret read from the terminal without echo, and
// the end of the process when the user interrupts it.
namespace Terminal {

enum class Stream { Out, Err };

// Readies the standard streams before anything else opens a file: a closed one is held by
// the null device, so that no file Kestrix opens takes its place (a path printed into a
// screenshot), and writes to it still fail.
void prepare();

// Writes the text as it stands, adding nothing, and flushes it. Gives the system's words
// when it could not be written (a full disk, a closed stream, a reader gone); nothing when
// it was.
std::optional<QString> write(Stream stream, const QString &text);

// True when standard input is a terminal (a console on Windows) a person can type at.
bool inputIsTerminal();

// Shows `prompt` on standard error and reads one line from the terminal with echo off,
// restoring it after. Nothing at the end of input, when the terminal cannot be read, or
// when the user interrupted the reading.
std::optional<QString> readSecret(const QString &prompt);

// One line of standard input without its line end; nothing when input has ended first.
std::optional<QString> readLine();

// One line read a byte at a time through `readByte` (false at the end of input), so nothing
// after the line is taken from the input; without its line end. Nothing when input ends
// before any byte of a line. The caller wipes the bytes once it has decoded them.
std::optional<QByteArray> readByteLine(const std::function<bool(char &)> &readByte);

// Calls `handler` on the event loop's thread when the user presses Ctrl+C or the process
// is told to end (SIGINT, SIGTERM, SIGHUP on Unix; Ctrl+C, Ctrl+Break, the console closed,
// logoff or shutdown on Windows), for as long as `context` lives. The loader runs in a
// process group of its own, which such a signal does not reach: the handler must end it.
void onInterrupt(QObject *context, std::function<void()> handler);

// The interruption caught so far (the signal on Unix, the console event + 1 on Windows);
// 0 when none.
int interruption();

// Ends the process as the interruption would have ended it without Kestrix's handler:
// by the signal itself on Unix, so that a shell loop stops too; with STATUS_CONTROL_C_EXIT
// on Windows. For after the loader and its working folder are gone.
[[noreturn]] void endByInterruption(int interruption);

// What the user is told the interruption was ("Ctrl+C", "SIGTERM"), for standard error.
QString interruptionName(int interruption);

}
