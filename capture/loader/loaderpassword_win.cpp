#include "capture/loader/loaderpassword.h"

#include "capture/platform/platform.h"

namespace LoaderPassword {

bool canPass(const QString &password)
{
    // JavaLoader reads its arguments in the system's code page.
    return Platform::argumentArrivesIntact(password);
}

QStringList options(const QString &password)
{
    if (password.isEmpty())
        return {};
    return {QStringLiteral("-w") + password};
}

QByteArray input(const QString &)
{
    return {};
}

}
