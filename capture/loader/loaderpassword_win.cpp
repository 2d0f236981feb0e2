#include "capture/loader/loaderpassword.h"

#include "capture/loader/codepage_win.h"

#include <string>
#include <windows.h>

namespace LoaderPassword {

bool canPass(const QString &password)
{
    // JavaLoader reads its arguments in the system's code page.
    return Platform::arrivesIntactIn(::GetACP(), password);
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

namespace Platform {

bool arrivesIntactIn(unsigned codePage, const QString &text)
{
    const std::wstring wide = text.toStdWString();
    if (wide.empty())
        return true;
    // UTF-8 (Windows's "use Unicode UTF-8" option) holds every character; Windows takes no
    // best-fit flag or lost-character report for it, only a check of the UTF-16 itself.
    if (codePage == CP_UTF8)
        return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                     nullptr, nullptr) > 0;
    BOOL lost = FALSE;
    const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                           nullptr, &lost);
    return size > 0 && !lost;
}

} // namespace Platform
