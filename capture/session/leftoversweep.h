#pragma once

#include <QString>
#include <QStringList>

// What copies of the program that were killed in the middle of a capture left behind:
// their working folders, with the loader and the whole bitmap in them, and the temporary
// files of their saves in a save folder. Whichever front end captures next removes them,
// at once: a folder or a file whose process no longer runs is known for a leftover.
namespace LeftoverSweep {

// Removes them under every base a working folder may be made in, and in `saveFolder`
// (none when empty). Gives the paths removed. Takes file-system time.
QStringList run(const QString &saveFolder);
// The same under these bases, for a thread of its own: the bases are read where
// QStandardPaths and the environment may be (LoaderRun::workFolderBases()).
QStringList run(const QStringList &bases, const QString &saveFolder);

// The same on a thread of Qt's global pool, returning at once; the application waits
// for it when it ends.
void start(const QString &saveFolder);

}
