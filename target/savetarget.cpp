#include "target/savetarget.h"

#include "settings/counterlease.h"
#include "settings/storedchoices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace SaveTarget {

void storeFolder(const QString &currentFolder)
{
    StoredChoices::storeFolder(currentFolder);
}

namespace {

bool breaksTheLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control: // C0, DEL, C1: tab, line feed, carriage return among them
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString oneLineName(const QString &text)
{
    QString out = text;
    out.removeIf(breaksTheLine);
    return out;
}

void storeName(const QString &text, std::int32_t &counter)
{
    // The start-up's own echo of the stored name is no new series.
    const auto stored = StoredChoices::storedName();
    const bool renamed = !stored || oneLineName(*stored) != text;
    StoredChoices::storeName(text);
    counter = 0;
    // Stored at once: a rename, a restart and a capture must not go on from the old number.
    if (renamed)
        CounterLease::restart();
}

QString desktopFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    return QDir::cleanPath(path);
}

QString noDesktopText()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString why = path.isEmpty() ? QStringLiteral("找不到桌面文件夹：系统没有说桌面在哪里。")
                                       : QStringLiteral("找不到桌面文件夹 %1：它不存在，或者不是文件夹。")
                                             .arg(QDir::toNativeSeparators(QDir::cleanPath(path)));
    return why + QStringLiteral("保存文件夹没有改变；可以在文件夹列表里另选一个。");
}

FolderProblem folderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return FolderProblem::Missing; // a drive that is not there or not ready too
    return info.isDir() ? FolderProblem::NoAccess : FolderProblem::NotAFolder;
}

QString unavailableFolderText(FolderProblem problem, const QString &stored, const QString &fallback)
{
    QString why;
    switch (problem) {
    case FolderProblem::Missing:
        why = QStringLiteral("找不到保存文件夹 %1：它可能已被删除或改名，或者它所在的盘没有接上。");
        break;
    case FolderProblem::NoAccess:
        why = QStringLiteral("进不去保存文件夹 %1：没有打开它的权限。");
        break;
    case FolderProblem::NotAFolder:
        why = QStringLiteral("保存文件夹 %1 现在不是一个文件夹。");
        break;
    }
    return why.arg(stored)
        + QStringLiteral("抓图暂时存到 %1。在文件夹列表里另选一个文件夹，就改存到那里；"
                         "不另选的话，下次启动时仍先用原来的文件夹。")
              .arg(fallback);
}

} // namespace SaveTarget
