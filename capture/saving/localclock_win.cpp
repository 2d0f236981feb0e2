/*
 * Finds the offset from UTC by converting one system time to local time and subtracting, then
 * attaches it to Qt's current UTC time.
 */
#include "capture/saving/localclock.h"

#include <windows.h>

namespace LocalClock {

namespace {

qint64 minutesOf(const SYSTEMTIME &time)
{
    FILETIME file{};
    ::SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    return qint64(ticks.QuadPart / (10'000'000ULL * 60));
}

}

QDateTime now()
{
    FILETIME file{};
    ::GetSystemTimeAsFileTime(&file);
    SYSTEMTIME utc{}, local{};
    ::FileTimeToSystemTime(&file, &utc);
    const QDateTime instant = QDateTime::currentDateTimeUtc();
    // The zone Windows is set to, daylight saving included.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return instant.toLocalTime();
    // Both come from one clock reading, so the dropped seconds cancel: 20:00 local less 12:00 UTC
    // is 480 minutes, passed on as 28800 seconds.
    const qint64 offsetMinutes = minutesOf(local) - minutesOf(utc);
    return instant.toOffsetFromUtc(int(offsetMinutes * 60));
}

}
