#include "capture/image/mappedfile.h"

#include <algorithm>
#include <cstdint>

#include <windows.h>

std::size_t MappedFile::pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void MappedFile::open(const std::filesystem::path &path, std::size_t readLimit)
{
    // Sharing delete too: the working folder may go while the view is open. A link (a
    // reparse point) is opened as itself, not followed, and then refused.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        m_refusal = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Refusal::Directory
                                                                                                     : Refusal::Missing;
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        m_refusal = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Refusal::Directory : Refusal::NotRegular;
        CloseHandle(file);
        return;
    }
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(file, &size) != 0;
    m_open = sized;
    if (sized && size.QuadPart > 0 && std::uint64_t(size.QuadPart) <= SIZE_MAX) {
        const HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (section) {
            m_mapping = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(section); // the view keeps it
        }
        if (m_mapping) {
            m_data = static_cast<const std::uint8_t *>(m_mapping);
            m_size = std::size_t(size.QuadPart);
            CloseHandle(file);
            return;
        }
        // Not mapped: read, no further than the limit.
        std::uint8_t chunk[64 * 1024];
        while (m_read.size() < readLimit) {
            DWORD got = 0;
            const DWORD want = DWORD(std::min<std::size_t>(sizeof chunk, readLimit - m_read.size()));
            if (!ReadFile(file, chunk, want, &got, nullptr)) {
                m_open = false;
                break;
            }
            if (got == 0)
                break;
            m_read.insert(m_read.end(), chunk, chunk + got);
        }
        m_size = m_read.size();
    }
    CloseHandle(file);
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
