/*
 * Turns a save that failed, or cannot succeed, into a cause and a message. checkName() judges the
 * name before any writing, while fromSystemError() works back from an error code and the state of
 * the folder. Both end in the private constructor, which composes the window's wording for the
 * base class and keeps the parts, so that text() can compose it again for another front end. What
 * depends on the system, such as codes, name rules and limits, comes from SaveFailurePlatform.
 */
#include "capture/saving/savefailure.h"

#include "capture/saving/savefailureplatform.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString characterName(char16_t c)
{
    // A control character would be invisible in the message, so its code is shown, padded to four
    // digits: a tab, 9, becomes U+0009.
    if (c < 0x20 || c == 0x7F)
        return QStringLiteral("控制字符 U+%1").arg(QString::number(unsigned(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    return QStringLiteral("字符“%1”").arg(QChar(c));
}

QString lengthDetail(const SaveFailurePlatform::Length &l)
{
    const QString unit = SaveFailurePlatform::lengthUnit();
    // One arg call fills both places of %3. A file name of 300 bytes on Unix gives 300 字节 against
    // a limit of 255 字节.
    return QStringLiteral("%1有 %2 %3，最多只能有 %4 %3")
        .arg(l.wholePath ? QStringLiteral("保存的路径") : QStringLiteral("文件名"))
        .arg(l.length)
        .arg(unit)
        .arg(l.limit);
}

QString composeMessage(SaveFailure::Cause cause, const QString &folder, const QString &target,
                       const QString &detail, const QString &systemText, FrontEnd frontEnd)
{
    QString message = SaveFailure::sentence(cause, folder, detail, frontEnd);
    if (!systemText.isEmpty())
        message += QStringLiteral("\n系统说：") + systemText;
    // arg works on this last literal alone, so a percent sign in the folder's name or the system's
    // words is not taken for a place marker.
    return message + QStringLiteral("\nCannot create file %1").arg(QDir::toNativeSeparators(target));
}

QString whatHappened(SaveFailure::Cause cause, const QString &where, const QString &detail)
{
    using Cause = SaveFailure::Cause;
    // With no default label, a compiler can warn of a Cause that has no case here; Other leaves
    // the switch for the general sentence below.
    switch (cause) {
    case Cause::NoPermission:
        return QStringLiteral("截图没有保存：不能在文件夹“%1”里写文件，因为没有写入的权限，或者它在只读的磁盘上。").arg(where);
    case Cause::DiskFull:
        return QStringLiteral("截图没有保存：文件夹“%1”所在的磁盘已满（或你在它上面的空间已用完）。").arg(where);
    case Cause::FolderGone:
        return QStringLiteral("截图没有保存：文件夹“%1”已经不存在了，也许它被删除、改名或移走了，或者它所在的磁盘已拔下。").arg(where);
    case Cause::NotAFolder:
        return QStringLiteral("截图没有保存：“%1”不是文件夹，而是一个文件。").arg(where);
    case Cause::BadCharacter:
        // Without a detail the system refused the name but no likely character was found in it, so
        // the sentence speaks of the disk instead.
        if (detail.isEmpty())
            return QStringLiteral("截图没有保存：文件名里有文件夹“%1”所在的磁盘不能存的字符。").arg(where);
        return QStringLiteral("截图没有保存：文件名里有%1，文件名不能含有它。").arg(detail);
    case Cause::ReservedName:
        return QStringLiteral("截图没有保存：“%1”是 Windows 留给设备用的名字，不能用作文件名。").arg(detail);
    case Cause::TooLong:
        // checkName() measures the length and passes it as the detail; a TooLong that came from an
        // error code has none.
        if (detail.isEmpty())
            return QStringLiteral("截图没有保存：文件名或保存的路径太长，系统不接受。");
        return QStringLiteral("截图没有保存：%1。").arg(detail);
    case Cause::Other:
        break;
    }
    return QStringLiteral("截图没有保存：系统不能在文件夹“%1”里写这个文件。").arg(where);
}

// The window points at its own controls; the command line at its options and a new run.
QString whatToDo(SaveFailure::Cause cause, const QString &detail, FrontEnd frontEnd)
{
    using Cause = SaveFailure::Cause;
    const bool window = frontEnd == FrontEnd::Window;
    switch (cause) {
    case Cause::NoPermission:
        return window ? QStringLiteral("请另选一个可以写入的文件夹，或点“抓图存到桌面”，再抓图。")
                      : QStringLiteral("请用 --folder 给出一个可以写入的文件夹，再运行一次。");
    case Cause::DiskFull:
        return window ? QStringLiteral("请删除一些不要的文件腾出空间，或另选别的磁盘上的文件夹，再抓图。")
                      : QStringLiteral("请删除一些不要的文件腾出空间，或用 --folder 给出别的磁盘上的文件夹，再运行一次。");
    case Cause::FolderGone:
        return window ? QStringLiteral("请在文件夹列表里另选一个文件夹，再抓图。")
                      : QStringLiteral("请用 --folder 给出一个存在的文件夹，再运行一次。");
    case Cause::NotAFolder:
        return window ? QStringLiteral("请在文件夹列表里另选一个文件夹，再抓图。")
                      : QStringLiteral("请用 --folder 给出一个文件夹，再运行一次。");
    case Cause::BadCharacter:
        if (detail.isEmpty())
            return window ? QStringLiteral("请在文件名框里只用字母、数字和汉字，再抓图。")
                          : QStringLiteral("请在 --name 里只用字母、数字和汉字，再运行一次。");
        return window ? QStringLiteral("请在文件名框里去掉它，再抓图。") : QStringLiteral("请从 --name 里去掉它，再运行一次。");
    case Cause::ReservedName:
        return window ? QStringLiteral("请修改文件名框里的名字，再抓图。") : QStringLiteral("请用 --name 另给一个名字，再运行一次。");
    case Cause::TooLong:
        return window ? QStringLiteral("请把文件名框里的名字改短，或另选一个路径短一些的文件夹，再抓图。")
                      : QStringLiteral("请用 --name 给出短一些的名字，或用 --folder 给出路径短一些的文件夹，再运行一次。");
    case Cause::Other:
        break;
    }
    return window ? QStringLiteral("请另选一个文件夹，或点“抓图存到桌面”，再抓图。")
                  : QStringLiteral("请用 --folder 另给一个文件夹，再运行一次。");
}

} // namespace

SaveFailure::SaveFailure(Cause cause, const QString &folder, const QString &target, const QString &detail,
                         const QString &systemText)
    : KestrixError(composeMessage(cause, folder, target, detail, systemText, FrontEnd::Window)),
      m_cause(cause),
      m_folder(folder),
      m_target(target),
      m_detail(detail),
      m_systemText(systemText)
{
}

SaveFailure::SystemError SaveFailure::lastSystemError()
{
    return SaveFailurePlatform::lastError();
}

QString SaveFailure::text(FrontEnd frontEnd) const
{
    return composeMessage(m_cause, m_folder, m_target, m_detail, m_systemText, frontEnd);
}

QString SaveFailure::sentence(Cause cause, const QString &folder, const QString &detail, FrontEnd frontEnd)
{
    return whatHappened(cause, QDir::toNativeSeparators(folder), detail) + whatToDo(cause, detail, frontEnd);
}

std::optional<SaveFailure> SaveFailure::checkName(const QString &folder, const QString &fileName,
                                                 const QString &target)
{
    // The first fault found is the one reported, in the order character, device name, length. The
    // system's words stay empty because no call has failed yet.
    if (const auto c = SaveFailurePlatform::forbiddenCharacter(fileName))
        return SaveFailure(Cause::BadCharacter, folder, target, characterName(*c), QString());
    if (const QString device = SaveFailurePlatform::reservedName(fileName); !device.isEmpty())
        return SaveFailure(Cause::ReservedName, folder, target, device, QString());
    if (const auto length = SaveFailurePlatform::overLength(fileName, target))
        return SaveFailure(Cause::TooLong, folder, target, lengthDetail(*length), QString());
    return std::nullopt;
}

// Takes a first cause from the code, then corrects it by what is at the folder's path now. If a
// file has taken that path, Unix reports ENOTDIR, which causeOf() reads as FolderGone; isDir() is
// false but exists() is true, so the result is NotAFolder.
SaveFailure SaveFailure::fromSystemError(SystemError code, const QString &folder, const QString &target,
                                         const QString &fallbackText)
{
    const QString fileName = QFileInfo(target).fileName();
    Cause cause = SaveFailurePlatform::causeOf(code, fileName);
    // Code 0 means that the system's error was lost, so the failing call's own text stands in for
    // it.
    QString text = code != 0 ? SaveFailurePlatform::errorText(code) : QString();
    if (text.isEmpty())
        text = fallbackText;
    // The folder itself says whether it is gone: a code lost on the way, or one that
    // another fault shares (Wine says "File not found" of a name its host cannot hold).
    const QFileInfo folderInfo(folder);
    const bool folderThere = folderInfo.isDir();
    // Only these two causes are in doubt when the folder exists; the others keep what the code
    // said.
    if (folderThere && (cause == Cause::FolderGone || cause == Cause::Other)) {
        // A folder that is there but takes no file says why itself.
        const SystemError refusal = SaveFailurePlatform::folderRefusal(folder);
        // The new cause and the new words are taken together, so that the message does not explain
        // one error with the text of another. On Windows a "file not found" becomes NoPermission
        // here if the folder answers ERROR_ACCESS_DENIED.
        if (refusal != 0 && SaveFailurePlatform::causeOf(refusal, fileName) == Cause::NoPermission) {
            cause = Cause::NoPermission;
            text = SaveFailurePlatform::errorText(refusal);
        }
    }
    // The folder's state outweighs the code: a missing folder explains an unknown error, and
    // FolderGone is not kept for a folder that is there.
    if ((cause == Cause::Other || cause == Cause::FolderGone) && !folderThere)
        cause = folderInfo.exists() ? Cause::NotAFolder : Cause::FolderGone;
    else if (cause == Cause::FolderGone && folderThere)
        cause = Cause::Other;
    QString detail;
    if (cause == Cause::BadCharacter) {
        if (const auto c = SaveFailurePlatform::suspectCharacter(fileName))
            detail = characterName(*c);
    }
    return SaveFailure(cause, folder, target, detail, text.trimmed());
}
