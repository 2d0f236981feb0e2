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

std::optional<QString> undecodableArgument(int, char **)
{
    return std::nullopt; // Qt takes the arguments as UTF-16 from the system
}

bool nameIsHidden(const QString &)
{
    return false; // a leading dot hides nothing here
}

}
