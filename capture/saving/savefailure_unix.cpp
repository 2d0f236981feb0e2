/*
 * Supplies the Unix side of SaveFailure from errno values and the limits on names. Few names are
 * ruled out beforehand, so causeOf() uses suspectCharacter() to explain a refusal by a stricter
 * file system.
 */
#include "capture/saving/savefailureplatform.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

namespace SaveFailurePlatform {

SaveFailure::SystemError lastError()
{
    return errno;
}

SaveFailure::Cause causeOf(SaveFailure::SystemError code, const QString &fileName)
{
    using Cause = SaveFailure::Cause;
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::NoPermission;
    case ENOSPC:
    case EDQUOT:
        return Cause::DiskFull;
    case ENOENT:
    // Also comes when a file stands where the folder should be; fromSystemError() looks at the
    // path and tells the two apart.
    case ENOTDIR:
    case ESTALE:
    case ENODEV:
        return Cause::FolderGone;
    case ENAMETOOLONG:
        return Cause::TooLong;
    case EILSEQ:
        return Cause::BadCharacter;
    case EINVAL: // what vfat, exFAT and NTFS drivers say of a character they do not take
        // EINVAL has other meanings too, so the character is blamed only if the name holds a
        // likely one.
        return suspectCharacter(fileName) ? Cause::BadCharacter : Cause::Other;
    default:
        return Cause::Other;
    }
}

QString errorText(SaveFailure::SystemError code)
{
    return QString::fromLocal8Bit(std::strerror(int(code)));
}

SaveFailure::SystemError folderRefusal(const QString &)
{
    return 0; // errno outlives the calls Qt makes after a failed open
}

std::optional<char16_t> forbiddenCharacter(const QString &fileName)
{
    // The kernel splits paths at a slash and ends them at a zero, so no file system can hold
    // either in a name.
    for (const QChar c : fileName)
        if (c == u'/' || c == u'\0')
            return c.unicode();
    return std::nullopt;
}

std::optional<char16_t> suspectCharacter(const QString &fileName)
{
    for (const QChar c : fileName)
        if (c.unicode() < 0x20 || QStringView(u"\\:*?\"<>|").contains(c))
            return c.unicode();
    return std::nullopt;
}

QString reservedName(const QString &)
{
    return QString();
}

std::optional<Length> overLength(const QString &fileName, const QString &path)
{
    // The limits count encoded bytes, not characters: 86 Chinese characters of three bytes each in
    // UTF-8 make 258, over a NAME_MAX of 255.
    const qsizetype name = QFile::encodeName(fileName).size();
    if (name > NAME_MAX)
        return Length{false, name, NAME_MAX};
    const qsizetype whole = QFile::encodeName(path).size();
    if (whole >= PATH_MAX) // the limit counts the final zero byte
        return Length{true, whole, PATH_MAX - 1};
    return std::nullopt;
}

QString lengthUnit()
{
    return QStringLiteral("字节");
}

}
