#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// A file's bytes, read-only: mapped into memory where the platform allows, read whole
// where it does not. Open or not, data() and size() describe what there is.
class MappedFile
{
public:
    explicit MappedFile(const std::filesystem::path &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool isOpen() const { return m_open; }
    const std::uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // The bytes before `end` will not be read again: their pages may leave memory.
    void release(std::size_t end);

private:
    // One implementation a platform (mappedfile_unix.cpp, mappedfile_win.cpp).
    bool map(const std::filesystem::path &path); // false: read the file instead
    void unmap();
    void dropPages(std::uint8_t *from, std::size_t length);
    static std::size_t pageSize();

    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
    bool m_open = false;
    void *m_mapping = nullptr; // the mapped view; null when the bytes were read
    std::vector<std::uint8_t> m_read;
};
