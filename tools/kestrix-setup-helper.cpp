// kestrix-setup-helper: what Kestrix's installer cannot do well in its own script.
//   find OUT.txt                          the JavaLoader.exe files where the maker's developer
//                                         tools install them and on PATH, newest first
//   loader KESTRIX.exe OUT.exe            writes the loader embedded in KESTRIX.exe to OUT.exe;
//                                         exit 0, or 3 when it is the simulated handheld
//                                         (nothing written), 1 when there is none
//   embed EMBED.exe LOADER TARGET OUT.txt runs kestrix-embed, its output kept in OUT.txt
//   busy DIR FILES.txt OUT.txt            what keeps the program files in DIR from being
//                                         replaced or deleted: the programs of them that run
//                                         (exit 4), else the files another program holds
//                                         (exit 5), listed in OUT.txt, each once; exit 0 when none
//   close DIR FILES.txt SECONDS           asks the programs of DIR that run to close, as their
//                                         window's close button does, ends one that shows no
//                                         window (a capture in a console) as Ctrl+C would, and
//                                         waits for them; exit 0 when none runs any more, else 4
//   left DIR FILES.txt OUT.txt            the program files still in DIR (exit 4), else exit 0
// FILES.txt: the program's files, paths relative to its folder, one a line (UTF-8).
// The installer's text files are UTF-16LE, one line each, as it reads them.

#include "capture/loader/loaderresource_win.h"
#include "common/simulatedhandheld.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace {

bool writeUtf16(const std::wstring &path, const std::wstring &text)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const DWORD bytes = DWORD(text.size() * sizeof(wchar_t));
    const bool ok = ::WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes;
    ::CloseHandle(file);
    return ok;
}

std::wstring environment(const wchar_t *name)
{
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

bool isFile(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folders of `parent` whose names match `pattern` ("*" or "BlackBerry JDE *").
std::vector<std::wstring> folders(const std::wstring &parent, const std::wstring &pattern)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileW((parent + L"\\" + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        const std::wstring name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            found.push_back(parent + L"\\" + name);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return found;
}

std::wstring folderOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring nameOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring lower(std::wstring text)
{
    for (wchar_t &c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

// The version a loader's tools carry in the name of the folder that holds "bin" (the
// JDE: "BlackBerry JDE 4.7.0") or "components\bin" (the Eclipse plug-in's component
// pack: "net.rim.ejde.componentpack7.1.0_7.1.0.10"), as numbers to compare.
std::vector<unsigned long> versionOf(const std::wstring &loader)
{
    std::wstring folder = folderOf(folderOf(loader));
    if (lower(nameOf(folder)) == L"components")
        folder = folderOf(folder);
    const std::wstring name = nameOf(folder);
    std::vector<unsigned long> numbers;
    for (std::size_t i = 0; i < name.size();) {
        if (!std::iswdigit(name[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && std::iswdigit(name[end]))
            ++end;
        numbers.push_back(std::wcstoul(name.substr(i, std::min<std::size_t>(end - i, 9)).c_str(), nullptr, 10));
        i = end;
    }
    return numbers;
}

int find(const std::wstring &out)
{
    std::vector<std::wstring> candidates;
    std::vector<std::wstring> roots;
    for (const wchar_t *name : {L"ProgramFiles(x86)", L"ProgramW6432", L"ProgramFiles"}) {
        const std::wstring root = environment(name);
        if (!root.empty() && std::find(roots.begin(), roots.end(), lower(root)) == roots.end()) {
            roots.push_back(lower(root));
            const std::wstring rim = root + L"\\Research In Motion";
            for (const std::wstring &jde : folders(rim, L"BlackBerry JDE *"))
                candidates.push_back(jde + L"\\bin\\JavaLoader.exe");
            // The Eclipse plug-in, under RIM's folder or in an Eclipse of its own.
            std::vector<std::wstring> eclipses = folders(rim, L"*");
            for (const std::wstring &top : folders(root, L"*"))
                eclipses.push_back(top);
            for (const std::wstring &eclipse : eclipses)
                for (const std::wstring &pack : folders(eclipse + L"\\plugins", L"net.rim.ejde.componentpack*"))
                    candidates.push_back(pack + L"\\components\\bin\\JavaLoader.exe");
        }
    }
    std::vector<std::wstring> onPath;
    const std::wstring path = environment(L"PATH");
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
            folder.pop_back();
        if (!folder.empty())
            onPath.push_back(folder + L"\\JavaLoader.exe");
        start = end + 1;
    }

    std::vector<std::wstring> found, seen;
    for (const std::wstring &candidate : candidates)
        if (isFile(candidate) && std::find(seen.begin(), seen.end(), lower(candidate)) == seen.end()) {
            seen.push_back(lower(candidate));
            found.push_back(candidate);
        }
    // Newest first; the installed tools before a copy on PATH of the same version.
    std::stable_sort(found.begin(), found.end(), [](const std::wstring &a, const std::wstring &b) {
        return versionOf(a) > versionOf(b);
    });
    for (const std::wstring &candidate : onPath)
        if (isFile(candidate) && std::find(seen.begin(), seen.end(), lower(candidate)) == seen.end()) {
            seen.push_back(lower(candidate));
            found.push_back(candidate);
        }
    std::wstring text;
    for (const std::wstring &loader : found)
        text += loader + L"\r\n";
    return writeUtf16(out, text) ? 0 : 1;
}

int loader(const std::wstring &kestrix, const std::wstring &out)
{
    const HMODULE module = ::LoadLibraryExW(kestrix.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return 1;
    int result = 1;
    const std::string_view bytes = LoaderResource::in(module);
    const DWORD size = DWORD(bytes.size());
    if (!bytes.empty()) {
        if (isSimulatedHandheld(bytes)) {
            result = 3;
        } else {
            const HANDLE file = ::CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            if (file != INVALID_HANDLE_VALUE) {
                result = ::WriteFile(file, bytes.data(), size, &written, nullptr) && written == size ? 0 : 1;
                ::CloseHandle(file);
            }
            if (result != 0)
                ::DeleteFileW(out.c_str());
        }
    }
    ::FreeLibrary(module);
    return result;
}

int embed(const std::wstring &embedExe, const std::wstring &loaderExe, const std::wstring &target, const std::wstring &out)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return 1;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring command = L"\"" + embedExe + L"\" \"" + loaderExe + L"\" \"" + target + L"\"";
    // Redirected, kestrix-embed writes in its console's code page: it shares this helper's
    // console, set to UTF-8 for the while, so that Chinese and English both come through.
    const UINT savedCodePage = ::GetConsoleOutputCP();
    const bool utf8 = savedCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, utf8 ? 0 : CREATE_NO_WINDOW,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    std::string output;
    DWORD exitCode = 1;
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            output.append(buffer, read);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    } else {
        output = "kestrix-embed: cannot start " + std::to_string(::GetLastError());
    }
    ::CloseHandle(readEnd);
    if (utf8)
        ::SetConsoleOutputCP(savedCodePage);
    const UINT codePage = utf8 ? CP_UTF8 : CP_OEMCP; // a console of its own has the system's
    std::wstring text(output.size(), L'\0');
    text.resize(std::size_t(::MultiByteToWideChar(codePage, 0, output.data(), int(output.size()), text.data(), int(text.size()))));
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    std::wstring lines;
    for (wchar_t c : text)
        lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    writeUtf16(out, lines);
    return int(exitCode);
}

std::vector<std::wstring> readList(const std::wstring &path)
{
    std::vector<std::wstring> lines;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    ::CloseHandle(file);
    std::wstring text(bytes.size(), L'\0');
    text.resize(std::size_t(::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), int(text.size()))));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::wstring canonical(const std::wstring &path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD size = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (size >= full.size()) {
        full.resize(size);
        size = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    full.resize(size);
    std::wstring longer(32768, L'\0');
    size = ::GetLongPathNameW(full.c_str(), longer.data(), DWORD(longer.size()));
    if (size > 0 && size < longer.size()) {
        longer.resize(size);
        full = longer;
    }
    return lower(full);
}

// The same file, by whatever path (under Wine a file is also reachable through Z:).
struct Identity {
    DWORD indexHigh = 0, indexLow = 0, sizeHigh = 0, sizeLow = 0;
    FILETIME written{};
    bool operator==(const Identity &o) const
    {
        return indexHigh == o.indexHigh && indexLow == o.indexLow && sizeHigh == o.sizeHigh && sizeLow == o.sizeLow
            && written.dwLowDateTime == o.written.dwLowDateTime && written.dwHighDateTime == o.written.dwHighDateTime;
    }
};

bool identity(const std::wstring &path, Identity &id)
{
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (ok)
        id = {info.nFileIndexHigh, info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime};
    return ok;
}

std::wstring inFolder(const std::wstring &dir, const std::wstring &relative)
{
    std::wstring path = dir;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    std::wstring name = relative;
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return path + L"\\" + name;
}

struct Running {
    DWORD pid;
    std::wstring image;
};

bool isProgram(const std::wstring &path)
{
    const std::wstring name = lower(path);
    // kestrix.com, the console companion, is a program as much as kestrix.exe.
    return name.ends_with(L".exe") || name.ends_with(L".com");
}

// The processes whose program is one of the files (a Kestrix started from this folder, or
// its kestrix-embed), never this helper or the installer that started it.
std::vector<Running> running(const std::wstring &dir, const std::vector<std::wstring> &files)
{
    std::vector<std::wstring> paths;
    std::vector<Identity> ids;
    for (const std::wstring &file : files) {
        const std::wstring path = inFolder(dir, file);
        Identity id;
        if (isProgram(path) && identity(path, id)) {
            paths.push_back(canonical(path));
            ids.push_back(id);
        }
    }
    std::vector<Running> found;
    if (paths.empty())
        return found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId())
            continue;
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        std::wstring image(32768, L'\0');
        DWORD size = DWORD(image.size());
        const bool named = ::QueryFullProcessImageNameW(process, 0, image.data(), &size);
        ::CloseHandle(process);
        if (!named)
            continue;
        image.resize(size);
        bool ours = std::find(paths.begin(), paths.end(), canonical(image)) != paths.end();
        Identity id;
        if (!ours && identity(image, id))
            ours = std::find(ids.begin(), ids.end(), id) != ids.end();
        if (ours)
            found.push_back({entry.th32ProcessID, image});
    }
    ::CloseHandle(snapshot);
    return found;
}

// Files that could not be written over now: open without write sharing elsewhere, or
// mapped as a running program or DLL.
std::vector<std::wstring> held(const std::wstring &dir, const std::vector<std::wstring> &files)
{
    std::vector<std::wstring> found;
    for (const std::wstring &file : files) {
        const std::wstring path = inFolder(dir, file);
        if (!isFile(path))
            continue;
        const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            found.push_back(path);
        else
            ::CloseHandle(handle);
    }
    return found;
}

int busy(const std::wstring &dir, const std::wstring &list, const std::wstring &out)
{
    const std::vector<std::wstring> files = readList(list);
    if (files.empty())
        return 1;
    std::wstring text;
    const std::vector<Running> programs = running(dir, files);
    std::vector<std::wstring> listed; // two windows of one program are one line
    for (const Running &program : programs)
        if (std::find(listed.begin(), listed.end(), canonical(program.image)) == listed.end()) {
            listed.push_back(canonical(program.image));
            text += program.image + L"\r\n";
        }
    const std::vector<std::wstring> inUse = programs.empty() ? held(dir, files) : std::vector<std::wstring>();
    for (const std::wstring &path : inUse)
        text += path + L"\r\n";
    if (!writeUtf16(out, text))
        return 1;
    return !programs.empty() ? 4 : !inUse.empty() ? 5 : 0;
}

struct Asking {
    std::vector<DWORD> pids, asked;
};

BOOL CALLBACK closeWindow(HWND window, LPARAM param)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    auto &asking = *reinterpret_cast<Asking *>(param);
    // Only what the user sees: a hidden window of the toolkit's own is no way to ask.
    if (std::find(asking.pids.begin(), asking.pids.end(), pid) != asking.pids.end() && ::IsWindowVisible(window)) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        asking.asked.push_back(pid);
    }
    return TRUE;
}

// Ctrl+C in the console `pid` runs in, as its user would type it there: every program of
// that console gets it, this one excepted.
bool interruptConsoleOf(DWORD pid)
{
    ::FreeConsole();
    if (!::AttachConsole(pid))
        return false;
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ::FreeConsole();
    return sent;
}

int closePrograms(const std::wstring &dir, const std::wstring &list, const std::wstring &seconds)
{
    const std::vector<std::wstring> files = readList(list);
    if (files.empty())
        return 1;
    const ULONGLONG end = ::GetTickCount64() + std::wcstoul(seconds.c_str(), nullptr, 10) * 1000;
    ULONGLONG asked = 0;
    std::vector<DWORD> windowless;  // at the last asking
    std::vector<DWORD> interrupted; // given Ctrl+C
    for (;;) {
        const std::vector<Running> programs = running(dir, files);
        if (programs.empty())
            return 0;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end)
            return 4;
        // Again now and then: a message box of Kestrix's own closes first, then its window.
        if (now >= asked) {
            Asking asking;
            for (const Running &program : programs)
                asking.pids.push_back(program.pid);
            ::EnumWindows(closeWindow, reinterpret_cast<LPARAM>(&asking));
            // A `kestrix --capture` has no window to ask: it is given Ctrl+C in its console,
            // once it showed none twice (a window may be on its way), so that it ends its
            // loader, removes its working folder and says so; one still there at the next
            // asking is ended as Ctrl+C would end it.
            std::vector<DWORD> still;
            for (const DWORD pid : asking.pids) {
                if (std::find(asking.asked.begin(), asking.asked.end(), pid) != asking.asked.end())
                    continue;
                if (std::find(interrupted.begin(), interrupted.end(), pid) != interrupted.end()) {
                    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
                        ::TerminateProcess(process, STATUS_CONTROL_C_EXIT);
                        ::CloseHandle(process);
                    }
                } else if (std::find(windowless.begin(), windowless.end(), pid) == windowless.end()) {
                    still.push_back(pid);
                } else if (interruptConsoleOf(pid)) {
                    interrupted.push_back(pid);
                } else if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
                    ::TerminateProcess(process, STATUS_CONTROL_C_EXIT);
                    ::CloseHandle(process);
                }
            }
            windowless = still;
            asked = now + 2000;
        }
        ::Sleep(200);
    }
}

int left(const std::wstring &dir, const std::wstring &list, const std::wstring &out)
{
    const std::vector<std::wstring> files = readList(list);
    if (files.empty())
        return 1;
    std::wstring text;
    for (const std::wstring &file : files)
        if (isFile(inFolder(dir, file)))
            text += inFolder(dir, file) + L"\r\n";
    if (!writeUtf16(out, text))
        return 1;
    return text.empty() ? 0 : 4;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"find" && argc == 3)
        return find(argv[2]);
    if (command == L"loader" && argc == 4)
        return loader(argv[2], argv[3]);
    if (command == L"embed" && argc == 6)
        return embed(argv[2], argv[3], argv[4], argv[5]);
    if (command == L"busy" && argc == 5)
        return busy(argv[2], argv[3], argv[4]);
    if (command == L"close" && argc == 5)
        return closePrograms(argv[2], argv[3], argv[4]);
    if (command == L"left" && argc == 5)
        return left(argv[2], argv[3], argv[4]);
    return 2;
}
