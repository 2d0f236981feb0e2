#include "mappedfile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::size_t pageSize()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return std::size_t(sysconf(_SC_PAGESIZE));
#endif
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path &path)
{
#ifdef _WIN32
    // Sharing delete too: the working folder may go while the view is open.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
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
        if (m_open)
            return;
    }
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && std::uint64_t(st.st_size) <= SIZE_MAX) {
            void *p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                // Read front to back, or back to front: either way in order.
                madvise(p, std::size_t(st.st_size), MADV_SEQUENTIAL);
                m_mapping = p;
                m_data = static_cast<const std::uint8_t *>(p);
                m_size = std::size_t(st.st_size);
                m_open = true;
            }
        }
        ::close(fd);
        if (m_open)
            return;
    }
#endif
    // Not a file that maps (empty, a pipe, a file system without mappings): read it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    m_read.assign(std::istreambuf_iterator<char>(in), {});
    m_open = !in.bad();
    m_data = m_read.data();
    m_size = m_read.size();
}

MappedFile::~MappedFile()
{
    if (!m_mapping)
        return;
#ifdef _WIN32
    UnmapViewOfFile(m_mapping);
#else
    munmap(m_mapping, m_size);
#endif
}

void MappedFile::release(std::size_t end)
{
    if (!m_mapping)
        return;
    static const std::size_t page = pageSize();
    end = std::min(end, m_size) / page * page;
    if (end <= m_released)
        return;
    auto *from = const_cast<std::uint8_t *>(m_data) + m_released;
#ifdef _WIN32
    // On pages that are not locked this takes them out of the working set.
    VirtualUnlock(from, end - m_released);
#else
    // A read-only private mapping of a file: the pages come back from the file if read again.
    madvise(from, end - m_released, MADV_DONTNEED);
#endif
    m_released = end;
}
