#pragma once

#include <QString>

class QFileDevice;
class QProcess;

// The few things Qt does not offer portably, one implementation a platform.
namespace Platform {

enum class RenameResult { Done, Taken, Failed };

// Gives `from` the name `to` only if no file has that name, in one step that
// cannot replace a file which appears meanwhile.
RenameResult renameNoReplace(const QString &from, const QString &to);

// Pushes a written file to the disk before it gets its final name.
bool flushToDisk(QFileDevice &file);

// False where the file system holding `folder` refuses to run programs (mounted noexec).
bool allowsPrograms(const QString &folder);

// True for a real folder (not a link to one) that belongs to this user.
bool isOwnFolder(const QString &path);

// Starts the child in a process group of its own, so that whatever it starts
// can be ended with it.
void startInOwnGroup(QProcess &process);

// Ends the child and every process of its group at once.
void killGroup(QProcess &process);

}
