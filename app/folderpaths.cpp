/*
 * Compares, splits and shortens folder paths purely as text, without asking the disk. Inputs are
 * first brought to one form by clean, so native separators, doubled slashes and a trailing slash
 * make no difference. The shortening relies on root and levels splitting a path at the same point.
 */
#include "app/folderpaths.h"

#include <QDir>

namespace {

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif

QString clean(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

namespace FolderPaths {

bool same(const QString &a, const QString &b)
{
    return clean(a).compare(clean(b), FileNameCase) == 0;
}

bool contains(const QString &root, const QString &folder)
{
    const QString r = clean(root), f = clean(folder);
    if (r.compare(f, FileNameCase) == 0)
        return true;
    // The closing slash keeps "/home/us" from containing "/home/user"; the root "/" already ends
    // in one.
    return f.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'), FileNameCase);
}

QString root(const QString &path)
{
    const QString p = clean(path);
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':'))
        return p.left(2) + QLatin1Char('/');
    if (p.startsWith(QLatin1String("//"))) {
        // A UNC share: //server/share is its root.
        const int end = p.indexOf(QLatin1Char('/'), p.indexOf(QLatin1Char('/'), 2) + 1);
        // "//server/share/a" gives "//server/share/", and the bare share gets the slash added.
        return end < 0 ? p + QLatin1Char('/') : p.left(end + 1);
    }
    return QStringLiteral("/");
}

QStringList levels(const QString &path)
{
    const QString p = clean(path);
    // For a bare share the root is one character longer than the path; mid() then gives an empty
    // string and the list is empty.
    return p.mid(root(p).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
    // "/a/b/c" is tried as "/.../b/c", then "/.../c". If neither fits, ".../c" is returned
    // unmeasured, so the result can still exceed maxWidth.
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
