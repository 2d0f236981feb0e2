/*
 * Does nothing here: the environment is left as it was.
 */
#include "settings/homefolder.h"

namespace Platform {

void prepareHomeFolder()
{
}

}
