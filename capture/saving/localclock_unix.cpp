#include "capture/saving/localclock.h"

namespace LocalClock {

QDateTime now()
{
    return QDateTime::currentDateTime(); // TZ and /etc/localtime are the system's zone here
}

}
