#include "cli/commandlineplatform.h"

namespace CommandLinePlatform {

QString helpAlias()
{
    return QString();
}

bool isNativeStyleOption(const QString &)
{
    return false; // "/capture" is a path here
}

}
