#pragma once

#include <QStringList>

class QProcess;

// The loader and whatever it starts, as one group that ends at once.
namespace Platform {

// Sets `process` up so that whatever its program starts can be ended with it: on Unix
// under a guard, on Windows in a job object.
void startInOwnGroup(QProcess &process);

// Starts `program` with `arguments`; `programFd`, when not -1, holds the program in memory
// and is run in its place. On Unix a guard runs it, as its child: the guard is the
// subreaper of everything the program starts and ends all of it with the program, when
// the run is ended, or when this process is gone.
void startGuarded(QProcess &process, const QString &program, int programFd, const QStringList &arguments);

// After the end of a start: true when the guard could not run the program at all.
bool programFailedToStart(QProcess &process);

// Ends the child and every process it started. On Unix the guard is asked to, and the
// child's end follows.
void killGroup(QProcess &process);

}
