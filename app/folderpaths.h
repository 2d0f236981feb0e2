#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Path handling shared by the drive selector, the folder list and the path label.
namespace FolderPaths {

// Two folders are the same where the file system says so: case is ignored on
// Windows and macOS, and counts on Linux.
bool same(const QString &a, const QString &b);

// The folder is `root` itself or lies below it, by the same rule for case.
bool contains(const QString &root, const QString &folder);

// "/" or "C:/" for a clean absolute path.
QString root(const QString &path);

// The folders below the root, top down: "/a/b" gives {"a", "b"}.
QStringList levels(const QString &path);

// The path as the path label shows it, fitting maxWidth by `width`: leading folders
// give way one at a time to "...", the root and the last folder stay; when that is
// still too wide, the root goes too.
QString shorten(const QString &nativePath, const std::function<int(const QString &)> &width, int maxWidth);

}
