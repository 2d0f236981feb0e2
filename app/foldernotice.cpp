#include "app/foldernotice.h"

#include "target/savetarget.h"

#include <QDir>
#include <QFontMetrics>

namespace {

// Pixels a path may take in the line; a longer one keeps its beginning and its end.
constexpr int PathWidth = 400;

// Qt breaks a path after a separator, which then ends the line, or only at its root's:
// joined after each separator and breakable before each but the first, it wraps as
// "/home/user" over "/pics".
QString breaksAtSeparators(const QString &path)
{
    constexpr QChar WordJoiner(0x2060), ZeroWidthSpace(0x200B);
    const QChar separator = QDir::separator();
    QString out;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == separator && i > 0 && path[i - 1] != separator)
            out += ZeroWidthSpace;
        out += path[i];
        if (path[i] == separator)
            out += WordJoiner;
    }
    return out;
}

QString noticeText(const QFontMetrics &metrics, const QString &stored, const QString &fallback, bool shortened)
{
    const auto shown = [&](const QString &path) {
        const QString native = QDir::toNativeSeparators(path);
        return shortened ? breaksAtSeparators(metrics.elidedText(native, Qt::ElideMiddle, PathWidth)) : native;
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
