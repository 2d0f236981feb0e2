#pragma once

#include <QDateTime>

// The local time a screenshot's files give, with its offset from UTC as the system keeps
// it: the time zone of Windows itself there, not the C runtime's TZ, which Windows programs
// do not otherwise follow and which a Unix-style value ("Asia/Shanghai") turns into UTC.
namespace LocalClock {

QDateTime now();

}
