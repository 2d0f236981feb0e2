#pragma once

#include <QString>

// What a folder must be before a loader is written into it and run from it, or a bitmap
// is read from it.
namespace Platform {

// False where the file system holding `folder` refuses to run programs (mounted noexec).
bool allowsPrograms(const QString &folder);

// True for a real folder (not a link to one) that belongs to this user.
bool isOwnFolder(const QString &path);

// Opens `base`, where working folders are made, if no one but this user can change what is
// in it: it and every folder above it belong to the user or the system and no one else may
// write in them, unless only an entry's owner may rename it there (the sticky bit, as on
// /tmp); `base` itself, unless `shared`, belongs to the user. Judged on the folders as
// opened one by one, never on a name. A handle (-1 for none), or `why` says in Chinese
// what is wrong. On Windows a handle for the folder as it is.
int openPrivateBase(const QString &base, bool shared, QString &why);

// A fresh folder only this user may enter, made in the opened `base` under a new name
// "<prefix>XXXXXX" and opened, checked again as opened; its handle, and its `path` by name.
// -1 when none can be made.
int makePrivateFolder(int baseFd, const QString &base, const QString &prefix, QString &path);

// The path that reaches `name` through the opened folder itself, whatever its name now
// leads to.
QString pathThrough(int folderFd, const QString &folderPath, const QString &name);

void closeFolder(int fd);

}
