#pragma once

#include <QString>

class QFileDevice;

// Giving a written screenshot its final name: the few steps Qt does not offer portably.
namespace Platform {

enum class RenameResult { Done, Taken, Failed };

// Gives `from` the name `to` only if no file has that name, in one step that
// cannot replace a file which appears meanwhile.
RenameResult renameNoReplace(const QString &from, const QString &to);

// Gives a file made private while it was written the permissions of any new file of the
// user's (on Unix 0666 less the umask). True where there is nothing to do.
bool giveNewFilePermissions(QFileDevice &file);

// Pushes a written file to the disk before it gets its final name.
bool flushToDisk(QFileDevice &file);

}
