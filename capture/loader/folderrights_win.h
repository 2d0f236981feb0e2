#pragma once

#include <QString>

#include <windows.h>

namespace Platform {

// Why someone other than `user` could change what is in the folder whose security
// descriptor is `sd`; empty when no one can. The folder Kestrix works in (`own`) must
// belong to the user (or to `defaultOwner`, the owner the user's token gives what it
// makes) and grant no one else the right to add, remove or rename an entry, or to change
// its rights; a folder above it may also belong to the system or the administrators and
// may let others add entries (as C:\ does), but not remove or rename ours.
QString strangerMayChange(PSECURITY_DESCRIPTOR sd, PSID user, PSID defaultOwner, const QString &name, bool own);

}
