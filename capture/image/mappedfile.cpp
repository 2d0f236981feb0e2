/*
 * Ties the mapping to the object's lifetime and drops consumed pages, moving only forwards.
 */
#include "capture/image/mappedfile.h"

#include <algorithm>

MappedFile::MappedFile(const std::filesystem::path &path, std::size_t readLimit)
{
    open(path, readLimit);
    if (!m_mapping)
        m_data = m_read.data();
}

MappedFile::~MappedFile()
{
    if (m_mapping)
        unmap();
}

void MappedFile::release(std::size_t end)
{
    if (!m_mapping)
        return;
    static const std::size_t page = pageSize();
    // Rounded down to keep a partly read page: with 4096-byte pages, 10000 becomes 8192.
    end = std::min(end, m_size) / page * page;
    if (end <= m_released)
        return;
    dropPages(const_cast<std::uint8_t *>(m_data) + m_released, end - m_released);
    m_released = end;
}
