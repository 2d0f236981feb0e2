/*
 * Supplies the Windows side of SaveFailure: which names the system refuses, what its error codes
 * mean and how it words them. Names are checked here against the system's full set of rules, so
 * most faults are found before writing. folderRefusal() differs from the rest in that it touches
 * the disk, creating a file for a moment to get a fresh error code.
 */
#include "capture/saving/savefailureplatform.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

#include <windows.h>

namespace SaveFailurePlatform {

namespace {
// MoveFileEx, which gives the file its name, takes no longer path.
constexpr qsizetype PathLimit = MAX_PATH - 1;
// Counted in UTF-16 units, as QString::size() counts, so a character outside the basic plane takes
// two.
constexpr qsizetype NameLimit = 255;
// Not in every SDK's headers.
constexpr SaveFailure::SystemError DiskQuotaExceeded = 1295;
}

SaveFailure::SystemError lastError()
{
    return SaveFailure::SystemError(::GetLastError());
}

SaveFailure::Cause causeOf(SaveFailure::SystemError code, const QString &)
{
    using Cause = SaveFailure::Cause;
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return Cause::NoPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceeded:
        return Cause::DiskFull;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
        return Cause::FolderGone;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return Cause::TooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return Cause::BadCharacter;
    default:
        return Cause::Other;
    }
}

QString errorText(SaveFailure::SystemError code)
{
    wchar_t *text = nullptr;
    // FormatMessageW allocates the buffer and stores its address in text, hence the cast.
    // IGNORE_INSERTS is needed because no arguments are passed for messages that contain place
    // markers.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // Copied before the buffer is freed, and trimmed because system messages end in a line break.
    // On failure text is still null, which LocalFree accepts.
    QString said = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("Windows error %1").arg(code);
    ::LocalFree(text);
    return said;
}

SaveFailure::SystemError folderRefusal(const QString &folder)
{
    // Qt 6.4's QTemporaryFile asks for the file's attributes after a failed CreateFileW,
    // which sets the last error to "file not found": the folder is asked again here.
    static constexpr char16_t Letters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral(".kestrix-");
    for (int i = 0; i < 6; ++i)
        name += QChar(Letters[QRandomGenerator::global()->bounded(36)]);
    // The name of a part file, which the leftover clean-up knows, should one stay.
    const QString probe = QDir::toNativeSeparators(QDir(folder).filePath(name + QStringLiteral(".part")));
    // CREATE_NEW cannot open or harm a file already there, and DELETE_ON_CLOSE removes the probe
    // when its handle is closed.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(probe.utf16()), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A file that happens to have the random name says nothing against the folder, so it
        // counts as no refusal.
        return code == ERROR_FILE_EXISTS ? 0 : SaveFailure::SystemError(code);
    }
    ::CloseHandle(file);
    return 0;
}

std::optional<char16_t> forbiddenCharacter(const QString &fileName)
{
    for (const QChar c : fileName)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            return c.unicode();
    return std::nullopt;
}

std::optional<char16_t> suspectCharacter(const QString &fileName)
{
    // A name that passed checkName() gives nothing here, so a later refusal by the disk is
    // reported without naming a character.
    return forbiddenCharacter(fileName);
}

// Returns the name as the user typed it, without extension: "con .txt" gives "con", and
// "com1.tar.gz" gives "com1".
QString reservedName(const QString &fileName)
{
    // Windows takes the part before the first dot, blanks at its end dropped, for the device.
    QString stem = fileName.left(fileName.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    const QString upper = stem.toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(upper))
        return stem;
    // Exactly one digit must follow, so "COM10" is allowed. The superscripts one, two and three
    // count as digits here.
    if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))
        && QStringView(u"0123456789\u00B9\u00B2\u00B3").contains(upper.at(3)))
        return stem;
    return QString();
}

std::optional<Length> overLength(const QString &fileName, const QString &path)
{
    if (fileName.size() > NameLimit)
        return Length{false, fileName.size(), NameLimit};
    if (path.size() > PathLimit)
        return Length{true, path.size(), PathLimit};
    return std::nullopt;
}

QString lengthUnit()
{
    return QStringLiteral("个字符");
}

}
