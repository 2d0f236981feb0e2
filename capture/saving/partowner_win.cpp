/*
 * Asks Windows whether a process id is in use by a live process.
 */
#include "capture/saving/partowner.h"

#include <windows.h>

bool PartOwner::running(qint64 pid)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED; // another user's
    // An ended process can still be opened while a handle to it remains; its object is then
    // signalled, and the wait does not time out.
    const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}
