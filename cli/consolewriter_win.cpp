/*
 * Sends UTF-16 text to a standard stream, unchanged when it is a console, otherwise with CRLF line
 * ends and as bytes of a code page.
 */
#include "cli/consolewriter.h"

#include <string>
#include <windows.h>

namespace ConsoleWriter {

DWORD write(Stream stream, std::wstring_view text)
{
    const HANDLE handle = ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    if (text.empty())
        return 0;
    DWORD mode = 0, written = 0;
    // GetConsoleMode fails on a file or pipe, which sends those on to the byte path below.
    if (::GetConsoleMode(handle, &mode))
        return ::WriteConsoleW(handle, text.data(), DWORD(text.size()), &written, nullptr) ? 0 : ::GetLastError();
    std::wstring lines;
    lines.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a carriage return gets no second one: "a\nb" becomes
        // "a\r\nb", and "a\r\nb" stays as it is.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            lines += L'\r';
        lines += text[i];
    }
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0)
        codePage = ::GetACP();
    const int size = ::WideCharToMultiByte(codePage, 0, lines.data(), int(lines.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(codePage, 0, lines.data(), int(lines.size()), bytes.data(), size, nullptr, nullptr);
    if (!::WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr))
        return ::GetLastError();
    // WriteFile can succeed with fewer bytes taken, so the count is checked too.
    return written == bytes.size() ? 0 : ERROR_HANDLE_DISK_FULL;
}

}
