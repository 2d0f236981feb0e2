#pragma once

// Windows: the loader Kestrix runs is a resource of kestrix.exe, so that a user's
// JavaLoader.exe can be put into a built Kestrix (kestrix-embed).
#include <windows.h>

#include <string_view>

namespace LoaderResource {

inline const wchar_t *const Type = L"javaload";
inline const wchar_t *const Name = L"JavaLoaderEXE";

// The loader's bytes in a module (also one loaded as data), valid while the module is
// loaded; empty when it carries none.
inline std::string_view in(HMODULE module)
{
    const HRSRC info = ::FindResourceW(module, Name, Type);
    const HGLOBAL data = info ? ::LoadResource(module, info) : nullptr;
    const void *bytes = data ? ::LockResource(data) : nullptr;
    return bytes ? std::string_view(static_cast<const char *>(bytes), ::SizeofResource(module, info)) : std::string_view();
}

} // namespace LoaderResource
