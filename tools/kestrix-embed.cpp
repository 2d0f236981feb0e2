// kestrix-embed LOADER.exe [KESTRIX.exe]
// Puts the handheld maker's loader into Kestrix as the resource it runs
// (type "javaload", name "JavaLoaderEXE"), so no build is needed for it. The
// resource is written into a copy beside the target, checked, and only then
// put in the target's place: a failure leaves the target as it was.

#include "capture/loader/loaderresource_win.h"
#include "cli/consolewriter.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using LoaderResource::Name;
using LoaderResource::Type;

// Chinese first, then English, each on its own line.
void say(const std::wstring &chinese, const std::wstring &english)
{
    ConsoleWriter::write(ConsoleWriter::Stream::Out, chinese + L"\n" + english + L"\n");
}

// Returns 1 so that a caller can report and leave in one statement; wrong usage has its own
// status, 2.
int fail(const std::wstring &chinese, const std::wstring &english)
{
    ConsoleWriter::write(ConsoleWriter::Stream::Err, L"kestrix-embed: " + chinese + L"\nkestrix-embed: " + english + L"\n");
    return 1;
}

std::wstring systemMessage(DWORD error)
{
    // Windows allocates the buffer and stores its address here, hence the cast of a pointer to
    // this pointer. It stays null when the system has no text for the error.
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    ::LocalFree(text);
    // System messages end in a line break, which would split the sentence they are put into. Error
    // 5 becomes "Access is denied. (5)" on an English system, and a number without a text becomes
    // "error" and the number.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? L"error " + std::to_wstring(error) : message + L" (" + std::to_wstring(error) + L")";
}

std::wstring fullPath(const std::wstring &path)
{
    // Asked without a buffer, the call counts the closing null; the second call does not. For
    // C:\a.exe that is 9, then 8, and the resize cuts the spare character off.
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

// On success error is 0. On failure the caller must not use bytes, which may already have been
// resized or partly filled.
bool readWhole(const std::wstring &path, std::vector<char> &bytes, DWORD &error)
{
    // Sharing for reading lets a running program's file be opened, but the call fails while
    // another process has the file open for writing.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    // The limit of 1 GiB keeps the size within the DWORD that ReadFile and UpdateResourceW take.
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart < 0x40000000;
    if (ok) {
        bytes.resize(std::size_t(size.QuadPart));
        DWORD read = 0;
        // An empty file counts as read, and isPeExecutable turns it down later. Fewer bytes than
        // the size announced is a failure.
        ok = bytes.empty() || (::ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    // Taken before CloseHandle, which may change the last error.
    error = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    return ok;
}

// A Windows executable starts with "MZ" and points to a "PE\0\0" header.
bool isPeExecutable(const std::vector<char> &bytes)
{
    // The DOS header is 0x40 bytes long, so past this test the offset stored at 0x3C to 0x3F can
    // be read.
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
        return false;
    // A plain char may be signed: without the step through uint8_t, a byte 0xF0 would widen to
    // 0xFFFFFFF0 and spoil the offset.
    const auto at = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[i])); };
    // The offset is stored lowest byte first: 00 01 00 00 is 0x100, so the header is looked for at
    // byte 256.
    const std::size_t pe = at(0x3C) | at(0x3D) << 8 | at(0x3E) << 16 | at(0x3F) << 24;
    return pe + 4 <= bytes.size() && bytes[pe] == 'P' && bytes[pe + 1] == 'E' && bytes[pe + 2] == 0 && bytes[pe + 3] == 0;
}

// Windows calls this once for a language found; list is the address of the caller's vector, passed
// through as an integer. Returning TRUE keeps the enumeration going.
BOOL CALLBACK collectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list)
{
    reinterpret_cast<std::vector<WORD> *>(list)->push_back(language);
    return TRUE;
}

// The languages the resource is already present in: each is replaced, so the
// loader Kestrix finds is the new one whatever the system's language.
std::vector<WORD> existingLanguages(const std::wstring &exe)
{
    // Stays empty when the resource is absent or the file can't be opened; the update then has
    // nothing to remove.
    std::vector<WORD> languages;
    if (const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        ::EnumResourceLanguagesW(module, Type, Name, collectLanguage, LONG_PTR(&languages));
        ::FreeLibrary(module);
    }
    return languages;
}

bool resourceEquals(const std::wstring &exe, const std::vector<char> &bytes)
{
    const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return false;
    const std::string_view stored = LoaderResource::in(module);
    // The view may lead into the mapped file, so it is compared before the module is freed. An
    // empty result never counts as equal.
    const bool same = !stored.empty() && stored == std::string_view(bytes.data(), bytes.size());
    ::FreeLibrary(module);
    return same;
}

std::wstring folderOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    // C:\Tools\kestrix.exe gives C:\Tools, and a bare name gives the current folder.
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

} // namespace

// Both files are read and checked before anything is written. Exit status is 0 when the target was
// replaced, 1 for a failure and 2 for wrong usage.
int wmain(int argc, wchar_t **argv)
{
    if (argc < 2 || argc > 3) {
        say(L"用法: kestrix-embed JavaLoader.exe [kestrix.exe]\n把装载程序写入 Kestrix（默认是本程序旁边的 kestrix.exe）。",
            L"usage: kestrix-embed JavaLoader.exe [kestrix.exe]\nPuts the loader into Kestrix (by default the kestrix.exe beside this program).");
        return 2;
    }
    // Made absolute so that the messages show which file was meant, whatever folder the program
    // was started in.
    const std::wstring loader = fullPath(argv[1]);
    std::wstring target;
    if (argc == 3) {
        target = fullPath(argv[2]);
    } else {
        wchar_t self[MAX_PATH * 4];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
        target = folderOf(std::wstring(self, n)) + L"\\kestrix.exe";
    }

    std::vector<char> bytes;
    DWORD error = 0;
    if (!readWhole(loader, bytes, error))
        return fail(L"无法读取装载程序 " + loader + L"：" + systemMessage(error),
                    L"cannot read the loader " + loader + L": " + systemMessage(error));
    if (!isPeExecutable(bytes))
        return fail(L"装载程序 " + loader + L" 不是 Windows 可执行文件。",
                    L"the loader " + loader + L" is not a Windows executable (no MZ/PE header).");

    std::vector<char> targetBytes;
    if (!readWhole(target, targetBytes, error))
        return fail(L"无法读取 " + target + L"：" + systemMessage(error),
                    L"cannot read " + target + L": " + systemMessage(error));
    if (!isPeExecutable(targetBytes))
        return fail(target + L" 不是 Windows 可执行文件。", target + L" is not a Windows executable.");

    // The copy lives beside the target, so the last step is a rename on one volume.
    const std::wstring copy = target + L".embed-tmp";
    // FALSE lets the call overwrite a copy left behind by an interrupted run.
    if (!::CopyFileW(target.c_str(), copy.c_str(), FALSE)) {
        // Saved at once, because building the messages makes further calls that may change the
        // last error.
        error = ::GetLastError();
        return fail(L"无法在 " + folderOf(target) + L" 中写入副本：" + systemMessage(error),
                    L"cannot write a copy in " + folderOf(target) + L": " + systemMessage(error));
    }
    // From here on a failure has to leave through this function, or the copy would stay beside the
    // target.
    const auto abandon = [&](const std::wstring &chinese, const std::wstring &english) {
        ::DeleteFileW(copy.c_str());
        return fail(chinese, english);
    };

    // Read before the update starts: the file is mapped meanwhile, and that mapping has to be gone
    // when the update writes to it.
    const std::vector<WORD> languages = existingLanguages(copy);
    // FALSE keeps the resources already there, among them the icon, the version and the manifest.
    const HANDLE update = ::BeginUpdateResourceW(copy.c_str(), FALSE);
    if (!update) {
        error = ::GetLastError();
        return abandon(L"无法修改 " + copy + L" 的资源：" + systemMessage(error),
                       L"cannot update the resources of " + copy + L": " + systemMessage(error));
    }
    bool ok = true;
    // Null data of size 0 deletes the resource in that language. A loader stored under 0x0409, for
    // example, goes, and the new one is added as language neutral.
    for (WORD language : languages)
        ok = ok && ::UpdateResourceW(update, Type, Name, language, nullptr, 0);
    ok = ok && ::UpdateResourceW(update, Type, Name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                 bytes.data(), DWORD(bytes.size()));
    // Saved before EndUpdateResourceW, whose own success or failure could hide the first error.
    error = ok ? 0 : ::GetLastError();
    // Called after a failure too, with TRUE, which throws the changes away and releases the
    // handle. Its result counts only if the steps before it succeeded, so that the first error is
    // the one reported.
    if (!::EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok) {
        ok = false;
        error = ::GetLastError();
    }
    if (!ok)
        return abandon(L"写入资源失败：" + systemMessage(error), L"writing the resource failed: " + systemMessage(error));
    if (!resourceEquals(copy, bytes))
        return abandon(L"写入后读回的资源与装载程序不一致。", L"the resource read back differs from the loader.");

    // The rename replaces the target in one step, and write-through makes the call wait until the
    // move has reached the disk.
    if (!::MoveFileExW(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        // A running kestrix.exe can't be replaced, and Windows reports that as one of these two
        // errors, so the advice is to close it.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return abandon(L"无法替换 " + target + L"：文件正在使用中。请先关闭 Kestrix 再试。",
                           L"cannot replace " + target + L": it is in use. Close Kestrix and try again.");
        return abandon(L"无法替换 " + target + L"：" + systemMessage(error),
                       L"cannot replace " + target + L": " + systemMessage(error));
    }
    const std::wstring size = std::to_wstring(bytes.size());
    say(L"已将装载程序 " + loader + L"（" + size + L" 字节）写入 " + target + L"。",
        L"Embedded the loader " + loader + L" (" + size + L" bytes) into " + target + L".");
    return 0;
}
