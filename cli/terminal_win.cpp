#include "cli/terminal.h"

#include "cli/consolewriter.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>

#include <atomic>

#include <string>
#include <windows.h>

namespace Terminal {

namespace {

HANDLE consoleIn = nullptr;
DWORD savedMode = 0;
volatile LONG echoOff = 0;
std::atomic<int> caught{0}; // the console event + 1
QPointer<QObject> interruptContext;
std::function<void()> interruptHandler;
HANDLE mainThread = nullptr;

// Runs on a thread of its own that Windows starts for the event. The console gets its echo
// back at once (Ctrl+C at the prompt); the event loop ends the loader, removes its folder
// and ends the process.
BOOL WINAPI caughtEvent(DWORD type)
{
    if (echoOff) {
        ::SetConsoleMode(consoleIn, savedMode);
        if (mainThread)
            ::CancelSynchronousIo(mainThread); // the prompt's read ends too
    }
    int none = 0;
    if (!caught.compare_exchange_strong(none, int(type) + 1))
        return TRUE; // already ending
    if (interruptContext)
        QMetaObject::invokeMethod(interruptContext.data(), [] { interruptHandler(); }, Qt::QueuedConnection);
    // For a closed console, a logoff or a shutdown, Windows ends the process once this
    // returns: the event loop is given the time to end the loader and remove its folder.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::Sleep(4000);
    return TRUE;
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

std::optional<QString> write(Stream stream, const QString &text)
{
    const DWORD error = ConsoleWriter::write(stream == Stream::Out ? ConsoleWriter::Stream::Out : ConsoleWriter::Stream::Err,
                                             text.toStdWString());
    if (error == 0)
        return std::nullopt;
    wchar_t *words = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     error, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    QString said = words ? QString::fromWCharArray(words).trimmed() : QString();
    ::LocalFree(words);
    return said.isEmpty() ? QStringLiteral("Windows error %1").arg(error) : said;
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
    ::SetConsoleCtrlHandler(caughtEvent, TRUE);
    std::optional<QString> secret;
    const DWORD quiet = (savedMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
    // Echo goes off before the prompt shows: what is typed at once is not shown either.
    if (::SetConsoleMode(consoleIn, quiet)) {
        echoOff = 1;
        write(Stream::Err, prompt);
        secret = readConsoleLine(consoleIn);
        echoOff = 0;
        ::SetConsoleMode(consoleIn, savedMode);
    }
    if (caught != 0)
        secret.reset();
    write(Stream::Err, QStringLiteral("\r\n")); // the line end the console did not echo
    return secret;
}

void onInterrupt(QObject *context, std::function<void()> handler)
{
    interruptContext = context;
    interruptHandler = std::move(handler);
    ::SetConsoleCtrlHandler(caughtEvent, TRUE);
    // One that came before (at the prompt) is not lost.
    if (caught != 0)
        QMetaObject::invokeMethod(context, [] { interruptHandler(); }, Qt::QueuedConnection);
}

int interruption()
{
    return caught;
}

void endByInterruption(int)
{
    // What Windows's own handler ends a program with on Ctrl+C.
    ::ExitProcess(DWORD(STATUS_CONTROL_C_EXIT));
}

QString interruptionName(int interruption)
{
    switch (interruption - 1) {
    case CTRL_C_EVENT:
        return QStringLiteral("Ctrl+C");
    case CTRL_BREAK_EVENT:
        return QStringLiteral("Ctrl+Break");
    case CTRL_CLOSE_EVENT:
        return QStringLiteral("控制台窗口关闭了");
    case CTRL_LOGOFF_EVENT:
        return QStringLiteral("用户注销");
    case CTRL_SHUTDOWN_EVENT:
        return QStringLiteral("关机");
    }
    return QStringLiteral("控制台事件 %1").arg(interruption - 1);
}

void prepare()
{
    // The prompt's read is ended from the event's thread through this handle.
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &mainThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
}

std::optional<QString> readLine()
{
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return isConsole(handle) ? readConsoleLine(handle) : readFileLine(handle);
}

} // namespace Terminal
