#include "capture/saving/screenshotsaver.h"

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

Saved saveFiles(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files,
                Numbering numbering)
{
    const QString firstSuffix = files.empty() ? QStringLiteral(".jpg") : files.front().suffix;
    const auto fileName = [&](std::int32_t n, const QString &suffix) { return name + CaptureCounter::toText(n) + suffix; };
    // The system's error code is read first: composing the message could change it.
    const auto failed = [&](std::int32_t n, const QString &suffix, const QString &said = QString()) {
        const SaveFailure::SystemError code = SaveFailure::lastSystemError();
        return SaveFailure::fromSystemError(code, folder, targetPath(folder, name, n, suffix), said);
    };
    // A name that no file can have, such as one holding a separator (which would put the
    // file outside the chosen folder), is refused before anything is written.
    const auto checkNames = [&](std::int32_t n) {
        for (const File &file : files)
            if (auto refused = SaveFailure::checkName(folder, fileName(n, file.suffix), targetPath(folder, name, n, file.suffix)))
                throw *refused;
    };
    if (files.empty())
        throw KestrixError(QStringLiteral("Cannot create file %1")
                               .arg(QDir::toNativeSeparators(targetPath(folder, name, number, firstSuffix))));
    checkNames(number);
    // Of a new screen, no file of its number may be there in any format: those are another's.
    QStringList otherSuffixes;
    if (numbering == Numbering::FirstFree)
        for (const QString &suffix : writtenSuffixes())
            if (std::none_of(files.cbegin(), files.cend(), [&](const File &file) { return file.suffix == suffix; }))
                otherSuffixes << suffix;
    const auto anotherScreens = [&](std::int32_t n) {
        return std::any_of(otherSuffixes.cbegin(), otherSuffixes.cend(),
                           [&](const QString &suffix) { return held(targetPath(folder, name, n, suffix)); });
    };

    // Every file is written whole before any of them gets its name.
    QStringList parts;
    auto removeParts = qScopeGuard([&parts] {
        for (const QString &part : std::as_const(parts))
            QFile::remove(part);
    });
    for (const File &file : files) {
        // The part file is closed for real before it is renamed: Windows renames no open
        // file, and QTemporaryFile::close() keeps its file open.
        QTemporaryFile part(QDir(folder).filePath(partTemplate()));
        if (!part.open())
            throw failed(number, file.suffix, part.errorString());
        const auto size = qint64(file.bytes.size());
        // The part file is owner-only; the screenshot is a file like any other of the user's.
        if (part.write(reinterpret_cast<const char *>(file.bytes.data()), size) != size
            || !Platform::giveNewFilePermissions(part) || !Platform::flushToDisk(part))
            throw failed(number, file.suffix, part.errorString());
        part.setAutoRemove(false);
        parts << part.fileName();
    }

    for (;;) {
        QStringList targets;
        for (const File &file : files)
            targets << targetPath(folder, name, number, file.suffix);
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
                failure = failed(number, files[claimed].suffix);
            if (result == Platform::RenameResult::Taken)
                taken = true;
            if (result != Platform::RenameResult::Done)
                break;
        }
        // Another copy may have claimed another format's name of this number meanwhile;
        // whichever of the two looks after its own claim and finds the other's moves on.
        if (claimed == targets.size() && claimedHook())
            claimedHook()(number);
        if (claimed == targets.size() && !anotherScreens(number)) {
            removeParts.dismiss();
            return Saved{targets.front(), targets, number};
        }
        bool givenBack = true;
        for (qsizetype i = 0; i < claimed; ++i)
            givenBack = Platform::renameNoReplace(targets[i], parts[i]) == Platform::RenameResult::Done && givenBack;
        if (failure)
            throw *failure;
        if (!givenBack)
            throw failed(number, files[std::min(claimed, targets.size() - 1)].suffix);
        if (numbering == Numbering::OnlyThis)
            throw KestrixError(nameTakenText(targets[std::min(claimed, targets.size() - 1)]));
        const auto next = CaptureCounter::next(number);
        if (!next)
            throw KestrixError(numbersExhaustedText());
        number = *next;
        checkNames(number); // a longer number, or one that makes a device's name
    }
}

} // namespace

void setClaimedHook(std::function<void(std::int32_t number)> hook)
{
    claimedHook() = std::move(hook);
}

Saved save(const QString &folder, const QString &name, std::int32_t number, const std::vector<File> &files)
{
    return saveFiles(folder, name, number, files, Numbering::FirstFree);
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
    if (!held(savedPath))
        throw KestrixError(screenshotGoneText(targetPath(folder, name, number, file.suffix), savedPath));
    return saveFiles(folder, name, number, std::vector<File>{file}, Numbering::OnlyThis);
}

QString savePngBeside(const QString &savedPath, std::int32_t number, const QImage &picture,
                      const ScreenshotMetadata &metadata)
{
    const PngEncoder::Result png = PngEncoder::encode(picture, metadata);
    if (png.bytes.empty())
        throw KestrixError(png.error);
    return saveBeside(savedPath, number, {QStringLiteral(".png"), png.bytes}).path;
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
