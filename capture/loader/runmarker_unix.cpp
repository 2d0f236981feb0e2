/*
 * Finds and kills processes by the mark in their environment, as /proc shows it. endMarked() has
 * killCarriers() walk the numbered entries of /proc, which gets each process's mark from read()
 * and compares it whole with the wanted one. read() and killCarriers() keep to stack buffers and
 * plain system calls, without the heap, so that they can also run in a forked child.
 */
#include "capture/loader/runmarker.h"

#include <csignal>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

std::size_t RunMarker::read(int pid, char *mark, std::size_t room)
{
    char path[48] = "/proc/";
    char digits[16];
    int count = 0;
    // The digits come out lowest first: 1234 is stored as "4321" and turned round below.
    for (unsigned v = unsigned(pid); v > 0 && count < 15; v /= 10)
        digits[count++] = char('0' + v % 10);
    std::size_t at = 6;
    while (count > 0)
        path[at++] = digits[--count];
    std::memcpy(path + at, "/environ", 9);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // "<Name>=" at the start of an entry, then the mark up to the entry's end.
    const std::size_t keyLength = std::strlen(Name) + 1;
    char chunk[4096];
    std::size_t matched = 0, length = 0;
    bool inMark = false, atStart = true;
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (inMark) {
                // A mark that does not fit, with one byte of room left over, counts as none rather
                // than being cut short.
                if (c == '\0' || length + 1 >= room) {
                    ::close(fd);
                    return c == '\0' ? length : 0;
                }
                mark[length++] = c;
            } else if (c == '\0') {
                atStart = true;
                matched = 0;
            } else if (atStart && matched + 1 < room && c == (matched + 1 < keyLength ? Name[matched] : '=')) {
                mark[matched] = c;
                if (++matched == keyLength) {
                    length = matched;
                    inMark = true;
                }
            } else {
                // After a mismatch the rest of the entry is skipped, so the name inside another
                // variable's value does not count.
                atStart = false;
            }
        }
    }
    ::close(fd);
    return inMark ? length : 0;
}

int RunMarker::killCarriers(const char *mark, std::size_t length)
{
    if (length == 0)
        return 0;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    const long self = ::getpid();
    int killed = 0;
    alignas(8) char entries[8192];
    for (long got; (got = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
            at += entry->d_reclen;
            long pid = 0;
            // A name with a non-digit, such as "self", gives -1; the bound keeps pid below
            // 1'000'000'000, so it fits an int.
            for (const char *c = entry->d_name; pid >= 0 && *c; ++c)
                pid = *c >= '0' && *c <= '9' && pid < 100'000'000 ? pid * 10 + (*c - '0') : -1;
            if (pid <= 0 || pid == self)
                continue;
            char found[256];
            // The lengths must be equal too: a mark ending in "-a" must not match one ending in
            // "-ab".
            if (read(int(pid), found, sizeof found) == length && std::memcmp(found, mark, length) == 0
                && ::kill(pid_t(pid), SIGKILL) == 0)
                ++killed;
        }
    }
    ::close(dir);
    return killed;
}

int RunMarker::endMarked() const
{
    int ended = 0;
    // Killed, a marked process cannot start another; one started during a pass is found
    // in the next.
    for (int pass = 0; pass < 3; ++pass) {
        const int found = killCarriers(m_entry.constData(), std::size_t(m_entry.size()));
        ended += found;
        if (found == 0)
            break;
    }
    return ended;
}
