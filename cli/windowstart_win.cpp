#include "cli/windowstart.h"

namespace WindowStartPlatform {

QString displayMissing(int, char **)
{
    return QString(); // a desktop is always there; Qt failing to start on it is told all the same
}

}
