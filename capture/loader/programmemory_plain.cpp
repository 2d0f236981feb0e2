#include "capture/loader/programmemory.h"

namespace Platform {

int programInMemory(const QByteArray &)
{
    return -1; // the loader is written into the capture's private folder
}

QString programInMemoryPath(int)
{
    return {};
}

void closeProgram(int fd)
{
    Q_UNUSED(fd);
}

} // namespace Platform
