#include "capture/loader/loaderpassword.h"

namespace LoaderPassword {

bool canPass(const QString &password)
{
    // One line of input; the loader drops a carriage return at its end.
    return !password.contains(QLatin1Char('\n')) && !password.contains(QLatin1Char('\r'))
        && !password.contains(QChar(u'\0'));
}

QStringList options(const QString &password)
{
    if (password.isEmpty())
        return {};
    return {QStringLiteral("-s")};
}

QByteArray input(const QString &password)
{
    if (password.isEmpty())
        return {};
    return password.toUtf8() + '\n';
}

}
