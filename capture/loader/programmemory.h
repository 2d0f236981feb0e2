#pragma once

#include <QByteArray>
#include <QString>

// A program run from memory rather than from a file: nothing on disk for anyone to swap.
namespace Platform {

// A sealed, close-on-exec descriptor that holds `program`; -1 where the system runs
// programs only from files, or none could be made.
int programInMemory(const QByteArray &program);

// The path the program in `fd` is started by; the descriptor must still be open in the
// started process when the program is a script, whose interpreter reads it by that path.
QString programInMemoryPath(int fd);

// Closes a descriptor programInMemory() gave.
void closeProgram(int fd);

}
