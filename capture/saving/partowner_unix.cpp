#include "capture/saving/partowner.h"

#include <cerrno>
#include <csignal>

bool PartOwner::running(qint64 pid)
{
    // EPERM: it runs, as another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
