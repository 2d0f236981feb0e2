#pragma once

#include <QString>

// What a folder must be before a loader is written into it and run from it.
namespace Platform {

// False where the file system holding `folder` refuses to run programs (mounted noexec).
bool allowsPrograms(const QString &folder);

// True for a real folder (not a link to one) that belongs to this user.
bool isOwnFolder(const QString &path);

}
