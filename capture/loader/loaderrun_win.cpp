#include "capture/loader/loaderresource_win.h"
#include "capture/loader/loaderrun_p.h"

#include <string>
#include <wchar.h>
#include <windows.h>

namespace Platform {

QString loaderFileName()
{
    return QStringLiteral("JavaLoader.exe");
}

bool loaderListsDevices()
{
    return false;
}

namespace {

// The console companion kestrix.com carries no loader of its own: it runs the one in the
// kestrix.exe beside it, so that the loader kestrix-embed or the installer put there
// serves both. Loaded as data once, and kept for the life of the process.
HMODULE companionModule()
{
    static const HMODULE module = [] {
        std::wstring self(MAX_PATH, L'\0');
        DWORD n = 0;
        while ((n = ::GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()))) == self.size())
            self.resize(self.size() * 2);
        self.resize(n);
        const std::size_t dot = self.find_last_of(L'.');
        if (dot == std::wstring::npos || ::_wcsicmp(self.c_str() + dot, L".com") != 0)
            return HMODULE(nullptr);
        const std::wstring exe = self.substr(0, dot) + L".exe";
        return ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }();
    return module;
}

} // namespace

QByteArray embeddedLoader()
{
    // The resource lives as long as the module that holds it: no copy is needed.
    std::string_view bytes = LoaderResource::in(::GetModuleHandleW(nullptr));
    if (bytes.empty())
        if (const HMODULE exe = companionModule())
            bytes = LoaderResource::in(exe);
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
}

} // namespace Platform
