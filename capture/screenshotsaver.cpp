/*
 * Writes the JPEG bytes to a temporary part file in the target folder, then renames it to the
 * first free numbered name, counting up from the number given. The rename itself tests whether a
 * name is free, so there is no gap between a check and the claim. Any failure throws, and the part
 * file is removed on the way out.
 */
#include "screenshotsaver.h"

#include "capturecounter.h"
#include "kestrixerror.h"
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace ScreenshotSaver {

QString numbersExhaustedText()
{
    return QStringLiteral("截图编号已用完：请修改文件名，编号会从 1 重新开始");
}

QString targetPath(const QString &folder, const QString &name, std::int32_t number)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + CaptureCounter::toText(number) + QStringLiteral(".jpg");
}

Saved save(const QString &folder, const QString &name, std::int32_t number,
           const std::vector<std::uint8_t> &bytes)
{
    const auto cannotCreate = [&](std::int32_t n) {
        return KestrixError(QStringLiteral("Cannot create file %1")
                                .arg(QDir::toNativeSeparators(targetPath(folder, name, n))));
    };

    // A name that holds a separator would put the file outside the chosen folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QDir::separator()))
        throw cannotCreate(number);

    // The part file is closed for real before it is renamed: Windows renames no open file,
    // and QTemporaryFile::close() keeps its file open.
    QString part;
    {
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".kestrix-XXXXXX.part")));
        if (!file.open())
            throw cannotCreate(number);
        const auto size = qint64(bytes.size());
        if (file.write(reinterpret_cast<const char *>(bytes.data()), size) != size
            || !Platform::flushToDisk(file))
            throw cannotCreate(number);
        // Until here QTemporaryFile deletes the part itself on a throw; from here the file must
        // outlive this block, and the guard below takes over its removal.
        file.setAutoRemove(false);
        part = file.fileName();
    }
    struct RemoveUnlessKept
    {
        // A reference, so `part` has to be declared before the guard and stay unchanged while it
        // lives.
        const QString &path;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            if (!keep)
                QFile::remove(path);
        }
    } partFile{part};

    for (;;) {
        const QString target = targetPath(folder, name, number);
        switch (Platform::renameNoReplace(part, target)) {
        case Platform::RenameResult::Done:
            partFile.keep = true;
            return Saved{target, number};
        case Platform::RenameResult::Failed:
            throw cannotCreate(number);
        case Platform::RenameResult::Taken:
            break;
        }
        // The same part file is tried again under the next number: with 3 and 4 taken, a save
        // asked for 3 returns 5 in Saved::number.
        const auto next = CaptureCounter::next(number);
        if (!next)
            throw KestrixError(numbersExhaustedText());
        number = *next;
    }
}

} // namespace ScreenshotSaver
