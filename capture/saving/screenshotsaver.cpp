#include "screenshotsaver.h"

#include "capturecounter.h"
#include "kestrixerror.h"
#include "platform.h"
#include "savefailure.h"
#include "temporaryname.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>

namespace ScreenshotSaver {

namespace {
// QTemporaryFile puts six letters or digits in place of the X's.
constexpr auto PartTemplate = ".kestrix-XXXXXX.part";
}

QString numbersExhaustedText()
{
    return QStringLiteral("截图编号已用完：请修改文件名，编号会从 1 重新开始。");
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
    const auto fileName = [&](std::int32_t n) { return name + CaptureCounter::toText(n) + QStringLiteral(".jpg"); };
    // The system's error code is read first: composing the message could change it.
    const auto failed = [&](std::int32_t n, const QString &said = QString()) {
        const SaveFailure::SystemError code = SaveFailure::lastSystemError();
        return SaveFailure::fromSystemError(code, folder, targetPath(folder, name, n), said);
    };
    // A name that no file can have, such as one holding a separator (which would put the
    // file outside the chosen folder), is refused before anything is written.
    const auto checkName = [&](std::int32_t n) {
        if (auto refused = SaveFailure::checkName(folder, fileName(n), targetPath(folder, name, n)))
            throw *refused;
    };
    checkName(number);

    // The part file is closed for real before it is renamed: Windows renames no open file,
    // and QTemporaryFile::close() keeps its file open.
    QString part;
    {
        QTemporaryFile file(QDir(folder).filePath(QString::fromLatin1(PartTemplate)));
        if (!file.open())
            throw failed(number, file.errorString());
        const auto size = qint64(bytes.size());
        // The part file is owner-only; the screenshot is a file like any other of the user's.
        if (file.write(reinterpret_cast<const char *>(bytes.data()), size) != size
            || !Platform::giveNewFilePermissions(file) || !Platform::flushToDisk(file))
            throw failed(number, file.errorString());
        file.setAutoRemove(false);
        part = file.fileName();
    }
    auto removePart = qScopeGuard([&part] { QFile::remove(part); });

    for (;;) {
        const QString target = targetPath(folder, name, number);
        switch (Platform::renameNoReplace(part, target)) {
        case Platform::RenameResult::Done:
            removePart.dismiss();
            return Saved{target, number};
        case Platform::RenameResult::Failed:
            throw failed(number);
        case Platform::RenameResult::Taken:
            break;
        }
        const auto next = CaptureCounter::next(number);
        if (!next)
            throw KestrixError(numbersExhaustedText());
        number = *next;
        checkName(number); // a longer number, or one that makes a device's name
    }
}

QStringList removeLeftoverParts(const QString &folder, std::chrono::seconds age)
{
    const QString pattern = QString::fromLatin1(PartTemplate);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList removed;
    // No name filter: it would compile a regular expression while the window starts.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        if (!isTemporaryName(it.fileName(), pattern))
            continue;
        const QDateTime modified = it.fileInfo().lastModified();
        if (modified.isValid() && modified.secsTo(now) > age.count() && QFile::remove(it.filePath()))
            removed << it.fileName();
    }
    return removed;
}

} // namespace ScreenshotSaver
