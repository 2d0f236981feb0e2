/*
 * Shows a path in native separators, middle-elided to the label's width at the call.
 */
#include "app/savedpathlabel.h"

#include <QDir>

void SavedPathLabel::setPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    setText(fontMetrics().elidedText(native, Qt::ElideMiddle, contentsRect().width()));
    setToolTip(native);
}
