#include "screenshotsaver.h"

#include "capturecounter.h"
#include "kestrixerror.h"
#include "platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace ScreenshotSaver {

namespace {
// QTemporaryFile puts six letters or digits in place of the X's.
constexpr auto PartTemplate = ".kestrix-XXXXXX.part";
}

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

    QTemporaryFile file(QDir(folder).filePath(QString::fromLatin1(PartTemplate)));
    if (!file.open())
        throw cannotCreate(number);
    const auto size = qint64(bytes.size());
    if (file.write(reinterpret_cast<const char *>(bytes.data()), size) != size
        || !Platform::flushToDisk(file))
        throw cannotCreate(number);
    file.close();

    for (;;) {
        const QString target = targetPath(folder, name, number);
        switch (Platform::renameNoReplace(file.fileName(), target)) {
        case Platform::RenameResult::Done:
            file.setAutoRemove(false);
            return Saved{target, number};
        case Platform::RenameResult::Failed:
            throw cannotCreate(number);
        case Platform::RenameResult::Taken:
            break;
        }
        const auto next = CaptureCounter::next(number);
        if (!next)
            throw KestrixError(numbersExhaustedText());
        number = *next;
    }
}

QStringList removeLeftoverParts(const QString &folder, std::chrono::seconds age)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(QString::fromLatin1(PartTemplate))
                                                .replace(QStringLiteral("XXXXXX"), QStringLiteral("[A-Za-z0-9]{6}"))));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList removed;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral(".kestrix-*.part")},
                                                           QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QDateTime modified = file.lastModified();
        if (!pattern.match(file.fileName()).hasMatch() || !modified.isValid()
            || modified.secsTo(now) <= age.count())
            continue;
        if (QFile::remove(file.filePath()))
            removed << file.fileName();
    }
    return removed;
}

} // namespace ScreenshotSaver
