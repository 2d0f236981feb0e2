#include "capture/image/mappedfile.h"

#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::size_t MappedFile::pageSize()
{
    return std::size_t(sysconf(_SC_PAGESIZE));
}

bool MappedFile::map(const std::filesystem::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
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
    return m_open;
}

void MappedFile::unmap()
{
    munmap(m_mapping, m_size);
}

void MappedFile::dropPages(std::uint8_t *from, std::size_t length)
{
    // A read-only private mapping of a file: the pages come back from the file if read again.
    madvise(from, length, MADV_DONTNEED);
}
