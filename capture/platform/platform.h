#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;
class QProcess;

// The few things Qt does not offer portably, one implementation a platform.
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

// False where the file system holding `folder` refuses to run programs (mounted noexec).
bool allowsPrograms(const QString &folder);

// True for a real folder (not a link to one) that belongs to this user.
bool isOwnFolder(const QString &path);

// Starts the child in a process group of its own (a job object on Windows), so
// that whatever it starts can be ended with it.
void startInOwnGroup(QProcess &process);

// Ends the child and every process of its group at once.
void killGroup(QProcess &process);

// Hands the heap's free pages back to the system: a flood of loader output or a large
// screen leaves much of it free, and the allocator keeps it otherwise.
void releaseFreeMemory();

// True when a loader started with this text as an argument receives it unchanged: on
// Windows a console program such as JavaLoader reads its arguments in the system's code page.
bool argumentArrivesIntact(const QString &text);
#ifdef Q_OS_WIN
// The same for a given code page.
bool arrivesIntactIn(unsigned codePage, const QString &text);
#endif

// Before the application starts: where XDG_RUNTIME_DIR is unset, points it at a private
// folder of the user's own, so Qt does not warn on every start. Nothing on Windows.
void prepareRuntimeFolder();

// The loader built into the executable: a Qt resource on Unix, a resource of the
// executable file (type "javaload", name "JavaLoaderEXE") on Windows, where the console
// companion kestrix.com takes the one in the kestrix.exe beside it. Empty when absent.
QByteArray embeddedLoader();

// True where the loader lists the plugged-in devices when run as "-u enum" (Linux's
// bjavaloader adapter, through bidentify). How the maker's JavaLoader would list them is
// not known, so on Windows a device is picked only by the PIN chosen before.
bool loaderListsDevices();

}
