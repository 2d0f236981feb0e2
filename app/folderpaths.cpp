#include "folderpaths.h"

#include <QDir>

namespace FolderPaths {

bool same(const QString &a, const QString &b)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(a)).compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), cs) == 0;
}

QString root(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.size() >= 2 && clean.at(1) == QLatin1Char(':'))
        return clean.left(2) + QLatin1Char('/');
    if (clean.startsWith(QLatin1String("//"))) {
        // A UNC share: //server/share is its root.
        const int end = clean.indexOf(QLatin1Char('/'), clean.indexOf(QLatin1Char('/'), 2) + 1);
        return end < 0 ? clean + QLatin1Char('/') : clean.left(end + 1);
    }
    return QStringLiteral("/");
}

QStringList levels(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return clean.mid(root(clean).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString shorten(const QString &nativePath, const std::function<int(const QString &)> &width, int maxWidth)
{
    if (width(nativePath) <= maxWidth)
        return nativePath;
    const QString sep = QDir::toNativeSeparators(QStringLiteral("/"));
    const QString rootText = QDir::toNativeSeparators(root(nativePath));
    QStringList folders = levels(nativePath);
    if (folders.isEmpty())
        return nativePath;
    const QString last = folders.takeLast();
    const QString ellipsis = QStringLiteral("...");
    while (!folders.isEmpty()) {
        folders.removeFirst();
        QStringList parts{ellipsis};
        parts += folders;
        parts += last;
        const QString candidate = rootText + parts.join(sep);
        if (width(candidate) <= maxWidth)
            return candidate;
    }
    return ellipsis + sep + last;
}

} // namespace FolderPaths
