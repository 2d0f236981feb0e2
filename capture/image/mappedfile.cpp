#include "capture/image/mappedfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

MappedFile::MappedFile(const std::filesystem::path &path)
{
    if (map(path))
        return;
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
    if (m_mapping)
        unmap();
}

void MappedFile::release(std::size_t end)
{
    if (!m_mapping)
        return;
    static const std::size_t page = pageSize();
    end = std::min(end, m_size) / page * page;
    if (end <= m_released)
        return;
    dropPages(const_cast<std::uint8_t *>(m_data) + m_released, end - m_released);
    m_released = end;
}
