#include "capture/image/mappedfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::size_t MappedFile::pageSize()
{
    return std::size_t(sysconf(_SC_PAGESIZE));
}

void MappedFile::open(const std::filesystem::path &path, std::size_t readLimit)
{
    // No following a link, and no waiting: a FIFO opened for reading would block until
    // someone writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_refusal = errno == ELOOP ? Refusal::NotRegular : errno == EISDIR ? Refusal::Directory : Refusal::Missing;
        return;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_refusal = S_ISDIR(st.st_mode) ? Refusal::Directory : Refusal::NotRegular;
        ::close(fd);
        return;
    }
    m_open = true;
    if (st.st_size > 0 && std::uint64_t(st.st_size) <= SIZE_MAX) {
        void *p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            // Read front to back, or back to front: either way in order.
            madvise(p, std::size_t(st.st_size), MADV_SEQUENTIAL);
            m_mapping = p;
            m_data = static_cast<const std::uint8_t *>(p);
            m_size = std::size_t(st.st_size);
            ::close(fd);
            return;
        }
    }
    // A file system without mappings: read, no further than the limit. The file may
    // grow meanwhile; its size at the start does not bound it.
    ::fcntl(fd, F_SETFL, 0);
    std::uint8_t chunk[64 * 1024];
    while (m_read.size() < readLimit) {
        const ssize_t got = ::read(fd, chunk, std::min<std::size_t>(sizeof chunk, readLimit - m_read.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            m_open = got == 0;
            break;
        }
        m_read.insert(m_read.end(), chunk, chunk + got);
    }
    m_size = m_read.size();
    ::close(fd);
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
