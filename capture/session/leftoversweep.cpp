/*
 * Removes leftovers and gathers their paths. The one-argument run() and start() both fetch the
 * bases and hand over to the two-argument run(); start() does so on a pool thread, where the
 * returned list is dropped.
 */
#include "capture/session/leftoversweep.h"

#include "capture/loader/loaderrun.h"
#include "capture/saving/screenshotsaver.h"

#include <QDir>
#include <QThreadPool>

namespace LeftoverSweep {

QStringList run(const QStringList &bases, const QString &saveFolder)
{
    QStringList removed = LoaderRun::removeLeftoverFolders(bases);
    // These come back as bare names and are joined to the folder.
    if (!saveFolder.isEmpty())
        for (const QString &name : ScreenshotSaver::removeLeftoverParts(saveFolder))
            removed << QDir(saveFolder).filePath(name);
    return removed;
}

QStringList run(const QString &saveFolder)
{
    return run(LoaderRun::workFolderBases(), saveFolder);
}

void start(const QString &saveFolder)
{
    // The bases are read here: QStandardPaths and the environment belong to this thread.
    QThreadPool::globalInstance()->start([bases = LoaderRun::workFolderBases(), saveFolder] { run(bases, saveFolder); });
}

} // namespace LeftoverSweep
