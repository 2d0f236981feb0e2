/*
 * Windows spellings: a leading slash marks an option, and /? asks for help.
 */
#include "cli/commandlineplatform.h"

namespace CommandLinePlatform {

QString helpAlias()
{
    return QStringLiteral("/?");
}

bool isNativeStyleOption(const QString &argument)
{
    return argument.size() > 1 && argument.startsWith(QLatin1Char('/'));
}

}
