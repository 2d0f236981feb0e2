#include "capture/saving/screenshotsaver.h"

#include "capture/image/bytesink.h"
#include "capture/saving/pngencoder.h"
#include "capture/saving/filecommit.h"
#include "capture/saving/partowner.h"
#include "capture/saving/savefailure.h"
#include "capture/saving/temporaryname.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

namespace ScreenshotSaver {

namespace {
// QTemporaryFile puts six letters or digits in place of the X's. The older form, without
// the writer's tag, is still removed once it is old.
constexpr auto OldPartTemplate = ".kestrix-XXXXXX.part";
constexpr auto PartPrefix = ".kestrix-";
constexpr auto PartEnd = "-XXXXXX.part";

QString partTemplate()
{
    return QLatin1String(PartPrefix) + PartOwner::tag() + QLatin1String(PartEnd);
}

// The writer's tag of a part file named by partTemplate(); empty for any other name.
QStringView ownerOf(QStringView name)
{
    const QLatin1String prefix(PartPrefix), end(PartEnd);
    if (name.size() <= prefix.size() + end.size() || !name.startsWith(prefix))
        return {};
    const QStringView tag = name.mid(prefix.size(), name.size() - prefix.size() - end.size());
    const QString pattern = QLatin1String(PartPrefix) + tag.toString() + QLatin1String(PartEnd);
    return isTemporaryName(name, pattern) ? tag : QStringView();
}
}

QString numbersExhaustedText()
{
    return QStringLiteral("截图编号已用完：请修改文件名，编号会从 1 重新开始。");
}

QString numberUnstoredText(const QString &savedPath, const QString &storeError)
{
    return QStringLiteral("截图已保存：%1\n但它的编号没能存进设置，下次启动 Kestrix 时编号可能从较早的数接着数"
                          "（已有的文件不会被覆盖）。\n")
               .arg(QDir::toNativeSeparators(savedPath))
        + storeError;
}

QString targetPath(const QString &folder, const QString &name, std::int32_t number, const QString &suffix)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + CaptureCounter::toText(number) + suffix;
}

Saved save(const QString &folder, const QString &name, std::int32_t number,
           const std::vector<std::uint8_t> &bytes)
{
    return save(folder, name, number, std::vector<File>{{QStringLiteral(".jpg"), bytes}});
}

namespace {

// Every ending Kestrix writes: a file of a number in any of them is that number's screen.
const QStringList &writtenSuffixes()
{
    static const QStringList suffixes{QStringLiteral(".jpg"), QStringLiteral(".png")};
    return suffixes;
}

// A name is held by anything there under it, a link that points nowhere too.
bool held(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::function<void(std::int32_t)> &claimedHook()
{
    static std::function<void(std::int32_t)> hook;
    return hook;
}

enum class Numbering {
    FirstFree, // the first number from the one given whose names are all free
    OnlyThis,  // the number given or none: its other files are this screen's
};

QString fileName(const QString &name, std::int32_t n, const QString &suffix)
{
    return name + CaptureCounter::toText(n) + suffix;
}

// The system's error code is read first: composing the message could change it.
SaveFailure failed(const QString &folder, const QString &name, std::int32_t n, const QString &suffix,
                   const QString &said = QString())
{
    const SaveFailure::SystemError code = SaveFailure::lastSystemError();
    return SaveFailure::fromSystemError(code, folder, targetPath(folder, name, n, suffix), said);
}

// A name that no file can have, such as one holding a separator (which would put the file
// outside the chosen folder), is refused before anything is written.
void checkNames(const QString &folder, const QString &name, std::int32_t n, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes)
        if (auto refused = SaveFailure::checkName(folder, fileName(name, n, suffix), targetPath(folder, name, n, suffix)))
            throw *refused;
}

// A part file as an encoder's sink: the first failed write's system error is kept, read
// at once, for the message.
class PartSink final : public ByteSink
{
public:
    explicit PartSink(QFileDevice &file) : m_file(file) {}
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        if (m_file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size))
            return true;
        m_code = SaveFailure::lastSystemError();
        return false;
    }
    std::optional<SaveFailure::SystemError> code() const { return m_code; }

private:
    QFileDevice &m_file;
    std::optional<SaveFailure::SystemError> m_code;
};

KestrixError noFiles(const QString &folder, const QString &name, std::int32_t number)
{
    return KestrixError(QStringLiteral("Cannot create file %1")
                            .arg(QDir::toNativeSeparators(targetPath(folder, name, number, QStringLiteral(".jpg")))));
}

Saved claim(const QString &folder, const QString &name, std::int32_t number, const QStringList &parts,
            const QStringList &suffixes, Numbering numbering)
{
    // Of a new screen, no file of its number may be there in any format: those are another's.
    QStringList otherSuffixes;
    if (numbering == Numbering::FirstFree)
        for (const QString &suffix : writtenSuffixes())
            if (!suffixes.contains(suffix))
                otherSuffixes << suffix;
    const auto anotherScreens = [&](std::int32_t n) {
        return std::any_of(otherSuffixes.cbegin(), otherSuffixes.cend(),
                           [&](const QString &suffix) { return held(targetPath(folder, name, n, suffix)); });
    };

    for (;;) {
        QStringList targets;
        for (const QString &suffix : suffixes)
            targets << targetPath(folder, name, number, suffix);
        // A number with one of its names taken is passed over without claiming the others.
        bool taken = std::any_of(targets.cbegin(), targets.cend(), [](const QString &t) { return QFileInfo::exists(t); })
            || anotherScreens(number);
        // Each name is claimed without replacing; one taken meanwhile (another copy saving
        // into the folder) gives the names claimed before it back to their part files.
        qsizetype claimed = 0;
        std::optional<SaveFailure> failure;
        for (; !taken && claimed < targets.size(); ++claimed) {
            const Platform::RenameResult result = Platform::renameNoReplace(parts[claimed], targets[claimed]);
            if (result == Platform::RenameResult::Failed)
                failure = failed(folder, name, number, suffixes[claimed]);
            if (result == Platform::RenameResult::Taken)
                taken = true;
            if (result != Platform::RenameResult::Done)
                break;
        }
        // Another copy may have claimed another format's name of this number meanwhile;
        // whichever of the two looks after its own claim and finds the other's moves on.
        if (claimed == targets.size() && claimedHook())
            claimedHook()(number);
        if (claimed == targets.size() && !anotherScreens(number))
            return Saved{targets.front(), targets, number};
        bool givenBack = true;
        for (qsizetype i = 0; i < claimed; ++i)
            givenBack = Platform::renameNoReplace(targets[i], parts[i]) == Platform::RenameResult::Done && givenBack;
        if (failure)
            throw *failure;
        if (!givenBack)
            throw failed(folder, name, number, suffixes[std::min(claimed, targets.size() - 1)]);
        if (numbering == Numbering::OnlyThis)
            throw KestrixError(nameTakenText(targets[std::min(claimed, targets.size() - 1)]));
        const auto next = CaptureCounter::next(number);
        if (!next)
            throw KestrixError(numbersExhaustedText());
        number = *next;
        checkNames(folder, name, number, suffixes); // a longer number, or one that makes a device's name
    }
}

} // namespace

void setClaimedHook(std::function<void(std::int32_t number)> hook)
{
    claimedHook() = std::move(hook);
}

Parts::Written::~Written()
{
    if (!named)
        for (const QString &part : std::as_const(paths))
            QFile::remove(part);
}

Parts writeParts(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files)
{
    if (files.empty())
        throw noFiles(folder, name, number);
    QStringList suffixes;
    for (const File &file : files)
        suffixes << file.suffix;
    checkNames(folder, name, number, suffixes);

    // Every file is written whole before any of them gets its name.
    Parts parts;
    parts.m_written = std::make_shared<Parts::Written>();
    for (const File &file : files) {
        // The part file is closed for real before it is renamed: Windows renames no open
        // file, and QTemporaryFile::close() keeps its file open.
        QTemporaryFile part(QDir(folder).filePath(partTemplate()));
        if (!part.open())
            throw failed(folder, name, number, file.suffix, part.errorString());
        part.setAutoRemove(false);
        parts.m_written->paths << part.fileName();
        parts.m_written->suffixes << file.suffix;
        bool written = false;
        if (file.encode) {
            PartSink sink(part);
            QString error;
            written = file.encode(sink, error);
            if (!written && !sink.code())
                throw KestrixError(error.isEmpty() ? QStringLiteral("encoding failed") : error);
            if (!written)
                throw SaveFailure::fromSystemError(*sink.code(), folder, targetPath(folder, name, number, file.suffix),
                                                   part.errorString());
        } else {
            const auto size = qint64(file.bytes.size());
            written = part.write(reinterpret_cast<const char *>(file.bytes.data()), size) == size;
        }
        // The part file is owner-only; the screenshot is a file like any other of the user's.
        if (!written || !Platform::giveNewFilePermissions(part) || !Platform::flushToDisk(part))
            throw failed(folder, name, number, file.suffix, part.errorString());
    }
    return parts;
}

Saved save(const QString &folder, const QString &name, std::int32_t number, const Parts &parts)
{
    if (parts.isEmpty())
        throw noFiles(folder, name, number);
    Saved saved = claim(folder, name, number, parts.paths(), parts.suffixes(), Numbering::FirstFree);
    parts.m_written->named = true;
    return saved;
}

std::optional<SaveFailure> refusal(const QString &folder, const QString &name, std::int32_t number,
                                   const QStringList &suffixes)
{
    try {
        checkNames(folder, name, number, suffixes);
    } catch (const SaveFailure &refused) {
        return refused;
    }
    // The part file a save begins with, as the save would make it.
    QTemporaryFile part(QDir(folder).filePath(partTemplate()));
    if (!part.open())
        return failed(folder, name, number, suffixes.value(0, QStringLiteral(".jpg")), part.errorString());
    return std::nullopt;
}

Saved save(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files)
{
    return save(folder, name, number, writeParts(folder, name, number, files));
}

QString nameTakenText(const QString &path)
{
    return QStringLiteral("没有保存 %1：这个名字已经有文件了，它不是这张截图。Kestrix 不替换已有的文件，"
                          "也不把这张截图存到别的编号下（那个编号属于另一次抓图）。")
        .arg(QDir::toNativeSeparators(path));
}

QString screenshotGoneText(const QString &path, const QString &savedPath)
{
    return QStringLiteral("没有保存 %1：这张截图的文件 %2 已经不在了，它的编号现在可能属于另一次抓图。"
                          "右键预览可以复制图片。")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(savedPath));
}

Saved saveBeside(const QString &savedPath, std::int32_t number, const File &file)
{
    // name + number + suffix: the name is what is left of the base name without the number.
    const QFileInfo saved(savedPath);
    const QString name = saved.completeBaseName().chopped(CaptureCounter::toText(number).size());
    const QString folder = saved.absolutePath();
    // While its file is there the number is this screen's; once it is gone, another
    // capture may take the number.
    const auto stillThere = [&] {
        if (!held(savedPath))
            throw KestrixError(screenshotGoneText(targetPath(folder, name, number, file.suffix), savedPath));
    };
    stillThere();
    const Parts parts = writeParts(folder, name, number, std::vector<File>{file});
    stillThere(); // again once written: encoding a large screen takes a while
    Saved result = claim(folder, name, number, parts.paths(), parts.suffixes(), Numbering::OnlyThis);
    parts.m_written->named = true;
    return result;
}

QString savePngBeside(const QString &savedPath, std::int32_t number, const QImage &picture,
                      const ScreenshotMetadata &metadata)
{
    const auto encode = [&](ByteSink &sink, QString &error) { return PngEncoder::encode(picture, sink, metadata, error); };
    return saveBeside(savedPath, number, {QStringLiteral(".png"), {}, encode}).path;
}

QStringList removeLeftoverParts(const QString &folder, std::chrono::seconds age)
{
    const QString oldPattern = QString::fromLatin1(OldPartTemplate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList removed;
    // No name filter: it would compile a regular expression while the window starts.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        const QStringView owner = ownerOf(name);
        if (owner.isEmpty() && !isTemporaryName(name, oldPattern))
            continue;
        // A writer of this machine that has died left it for good; any other goes once old.
        const QDateTime modified = it.fileInfo().lastModified();
        const bool old = modified.isValid() && modified.secsTo(now) > age.count();
        if ((old || PartOwner::knownDead(owner)) && QFile::remove(it.filePath()))
            removed << name;
    }
    return removed;
}

} // namespace ScreenshotSaver
