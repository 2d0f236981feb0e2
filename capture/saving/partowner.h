#pragma once

#include <QString>
#include <QStringView>

// Which copy of the program a save's temporary file belongs to, written into its name
// ("<pid>-<host>"), so that another copy can tell a file whose writer has died at once
// from one that is still being written.
namespace PartOwner {

// This process's tag: its process id and four hex digits of its machine's name (a save
// folder on a network drive may be shared with other machines, whose processes this one
// cannot see).
QString tag();

// True when `tag` names a process of this machine that no longer runs. A tag of another
// machine, or one that does not parse, is never known dead.
bool knownDead(QStringView tag);

// True while a process of that id runs (partowner_unix.cpp, partowner_win.cpp).
bool running(qint64 pid);

}
