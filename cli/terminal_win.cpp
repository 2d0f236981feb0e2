#include "cli/terminal.h"

#include "cli/consolewriter.h"

#include <QByteArray>
#include <QStringDecoder>

#include <string>
#include <windows.h>

namespace Terminal {

namespace {

HANDLE consoleIn = nullptr;
DWORD savedMode = 0;
volatile LONG echoOff = 0;

// Ctrl+C at the prompt must not leave the console without echo.
BOOL WINAPI restoreOnBreak(DWORD)
{
    if (echoOff)
        ::SetConsoleMode(consoleIn, savedMode);
    return FALSE; // and end as Ctrl+C ends a program
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

std::optional<QString> readConsoleLine(HANDLE handle)
{
    std::wstring line;
    bool any = false;
    for (;;) {
        wchar_t c = 0;
        DWORD read = 0;
        if (!::ReadConsoleW(handle, &c, 1, &read, nullptr) || read == 0)
            break;
        any = true;
        if (c == L'\n')
            break;
        if (c == 26 && line.empty()) // Ctrl+Z: the end of input at a console
            return std::nullopt;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    std::optional<QString> text;
    if (any)
        text = QString::fromWCharArray(line.data(), qsizetype(line.size()));
    ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return text;
}

// A pipe or a file: UTF-8 when the bytes are, else the system's code page.
std::optional<QString> readFileLine(HANDLE handle)
{
    std::optional<QByteArray> bytes = readByteLine([handle](char &c) {
        DWORD read = 0;
        return ::ReadFile(handle, &c, 1, &read, nullptr) && read == 1;
    });
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(*bytes);
    const QString text = utf8.hasError() ? QString::fromLocal8Bit(*bytes) : decoded;
    decoded.fill(QChar(u'\0'));
    bytes->fill('\0');
    return text;
}

} // namespace

void write(Stream stream, const QString &text)
{
    ConsoleWriter::write(stream == Stream::Out ? ConsoleWriter::Stream::Out : ConsoleWriter::Stream::Err,
                         text.toStdWString());
}

bool inputIsTerminal()
{
    return isConsole(::GetStdHandle(STD_INPUT_HANDLE));
}

std::optional<QString> readSecret(const QString &prompt)
{
    consoleIn = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(consoleIn, &savedMode))
        return std::nullopt;
    write(Stream::Err, prompt);
    ::SetConsoleCtrlHandler(restoreOnBreak, TRUE);
    std::optional<QString> secret;
    const DWORD quiet = (savedMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    if (::SetConsoleMode(consoleIn, quiet)) {
        echoOff = 1;
        secret = readConsoleLine(consoleIn);
        ::SetConsoleMode(consoleIn, savedMode);
        echoOff = 0;
    }
    ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
    write(Stream::Err, QStringLiteral("\r\n")); // the line end the console did not echo
    return secret;
}

void onInterrupt(QObject *, std::function<void(int)>)
{
    // Ctrl+C ends this process, and the loader's job object with it ends the loader.
}

std::optional<QString> readLine()
{
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return isConsole(handle) ? readConsoleLine(handle) : readFileLine(handle);
}

} // namespace Terminal
