#include "capture/image/mappedfile.h"

#include <cstdint>

#include <windows.h>

std::size_t MappedFile::pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

bool MappedFile::map(const std::filesystem::path &path)
{
    // Sharing delete too: the working folder may go while the view is open.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(file, &size) != 0;
    if (sized && size.QuadPart == 0) {
        m_open = true; // nothing to map
    } else if (sized && std::uint64_t(size.QuadPart) <= SIZE_MAX) {
        const HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (section) {
            m_mapping = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(section); // the view keeps it
        }
        if (m_mapping) {
            m_data = static_cast<const std::uint8_t *>(m_mapping);
            m_size = std::size_t(size.QuadPart);
            m_open = true;
        }
    }
    CloseHandle(file);
    return m_open;
}

void MappedFile::unmap()
{
    UnmapViewOfFile(m_mapping);
}

void MappedFile::dropPages(std::uint8_t *from, std::size_t length)
{
    // On pages that are not locked this takes them out of the working set.
    VirtualUnlock(from, length);
}
