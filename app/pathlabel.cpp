/*
 * Shortens the path by its pixel width in the label's font at the time of the call, and keeps it
 * whole in the tooltip.
 */
#include "app/pathlabel.h"

#include "app/folderpaths.h"

#include <QDir>

void PathLabel::setPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const QFontMetrics metrics(font());
    setText(FolderPaths::shorten(native, [&](const QString &s) { return metrics.horizontalAdvance(s); }, FitWidth));
    setToolTip(native);
}
