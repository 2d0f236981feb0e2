// kestrix-setup-helper: what Kestrix's installer cannot do well in its own script.
//   find OUT.txt                          the JavaLoader.exe files where the maker's developer
//                                         tools install them and on PATH, newest first
//   loader KESTRIX.exe OUT.exe            writes the loader embedded in KESTRIX.exe to OUT.exe;
//                                         exit 0, or 3 when it is the simulated handheld
//                                         (nothing written), 1 when there is none
//   embed EMBED.exe LOADER TARGET OUT.txt runs kestrix-embed, its output kept in OUT.txt
// Text files are UTF-16LE, one line each, as the installer reads them.

#include "loaderresource.h"
#include "simulatedhandheld.h"

#include <windows.h>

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
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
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
    // kestrix-embed writes UTF-8 where its output is not a console.
    std::wstring text(output.size(), L'\0');
    text.resize(std::size_t(::MultiByteToWideChar(CP_UTF8, 0, output.data(), int(output.size()), text.data(), int(text.size()))));
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    std::wstring lines;
    for (wchar_t c : text)
        lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    writeUtf16(out, lines);
    return int(exitCode);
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
    return 2;
}
