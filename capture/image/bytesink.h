#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Where an encoder puts a file's bytes as it makes them: the file itself, so that no
// encoded copy of a screen waits in memory beside its pixels, or memory where the bytes
// are wanted there.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // False stops the encoding; the sink keeps why.
    virtual bool write(const std::uint8_t *data, std::size_t size) = 0;
};

class MemorySink final : public ByteSink
{
public:
    std::vector<std::uint8_t> bytes;
    bool outOfMemory = false;

    bool write(const std::uint8_t *data, std::size_t size) override
    {
        try {
            bytes.insert(bytes.end(), data, data + size);
            return true;
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            return false;
        }
    }
};
