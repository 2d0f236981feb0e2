#include "app/foldernotice.h"

#include "target/savetarget.h"

#include <QDir>
#include <QFontMetrics>

namespace {

// Pixels a path may take in the line; a longer one keeps its beginning and its end.
constexpr int PathWidth = 400;

QString noticeText(const QFontMetrics &metrics, const QString &stored, const QString &fallback, bool shortened)
{
    const auto shown = [&](const QString &path) {
        const QString native = QDir::toNativeSeparators(path);
        return shortened ? metrics.elidedText(native, Qt::ElideMiddle, PathWidth) : native;
    };
    return SaveTarget::unavailableFolderText(SaveTarget::folderProblem(stored), shown(stored), shown(fallback));
}

} // namespace

FolderNotice::FolderNotice(QWidget *window, const QString &stored, const QString &fallback, const QString &reason)
    : NoticeBand(window, noticeText(window->fontMetrics(), stored, fallback, true), QColor(0xff, 0xd8, 0xc8),
                 QColor(0x5a, 0x10, 0x00))
{
    setObjectName(QStringLiteral("LabelFolderNotice"));
    setToolTip(noticeText(fontMetrics(), stored, fallback, false) + QLatin1Char('\n') + reason);
}
