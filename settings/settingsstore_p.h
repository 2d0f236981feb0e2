#pragma once

#include <QSettings>
#include <QString>

// Where the store lives on this platform: settingsstore_unix.cpp or settingsstore_win.cpp.
namespace SettingsStore::Platform {

// A fresh handle on the store. One that refuse() refuses reads nothing and takes no write.
QSettings open();

// Why the store is not read at all (on Unix: its file is no regular file, or is larger than
// any settings file, so reading it could hang or fill memory); empty when it may be. Judged
// on the file as opened, without waiting.
QString refusal();

// Keeps a damaged store's file beside it as it was, before a clean one replaces it; the
// copy's path, empty when none was made (or none is needed, as for the registry).
QString keepDamaged();

// What a user is told when a value did not reach the store: where it is, why that may
// be, and what to do; "Failed to set data for '<name>'" follows it.
QString cannotWriteText();

// True when the store holds something its format does not allow (a cut or garbled file).
// QSettings tells that only to the first handle that reads the file in a process.
bool damaged();

// What a user is told when the store could not be read: `damaged` when it was read but
// not all of it made sense.
QString cannotReadText(bool damaged);

// The lock file that copies of the program share while they take a capture's number: in
// the user's own folder, beside the store, never QSettings' own lock.
QString counterLockPath();

// The lock QSettings takes, and waits for without end, while it writes the store; empty
// where it takes none (the registry).
QString storeLockPath();

}
