#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// A file's bytes, read-only: mapped into memory where the platform allows, read where it
// does not. Only a regular file is opened, never through a link, and without waiting: a
// pipe, a device or a link at the path (which another program may have put there) is
// refused at once. Open or not, data() and size() describe what there is.
class MappedFile
{
public:
    enum class Refusal {
        None,
        Missing,    // nothing there, or it could not be opened
        Directory,  // a folder at the path
        NotRegular, // a link, a pipe, a device, a socket
    };

    // Read, not mapped, a file never gives more than `readLimit` bytes.
    explicit MappedFile(const std::filesystem::path &path, std::size_t readLimit = SIZE_MAX);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    bool isOpen() const { return m_open; }
    Refusal refusal() const { return m_refusal; }
    const std::uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // The bytes before `end` will not be read again: their pages may leave memory.
    void release(std::size_t end);

private:
    // One implementation a platform (mappedfile_unix.cpp, mappedfile_win.cpp): opens the
    // file, maps it or reads it up to the limit, and sets m_refusal when it is not a
    // regular file.
    void open(const std::filesystem::path &path, std::size_t readLimit);
    void unmap();
    void dropPages(std::uint8_t *from, std::size_t length);
    static std::size_t pageSize();

    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
    bool m_open = false;
    Refusal m_refusal = Refusal::None;
    void *m_mapping = nullptr; // the mapped view; null when the bytes were read
    std::vector<std::uint8_t> m_read;
};
