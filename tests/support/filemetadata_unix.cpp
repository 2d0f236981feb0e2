/*
 * Has exiftool read the saved file and maps its JSON answer to the keys that ownMetadata uses, so
 * that a test can compare the two. When the tool cannot be run to a good end, `error` is set and
 * the map is empty; what exiftool complains of in the file itself goes into the map as "error".
 */
#include "tests/support/filemetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

QMap<QString, QString> readBackMetadata(const QString &path, QString &error)
{
    QMap<QString, QString> read;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (tool.isEmpty()) {
        error = QStringLiteral("exiftool is not installed (Debian's libimage-exiftool-perl)");
        return read;
    }
    QProcess exiftool;
    // -G1 puts the group before each tag name, as in "IFD0:Model", which the lookups below rely
    // on.
    exiftool.start(tool, {QStringLiteral("-json"), QStringLiteral("-G1"), path});
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0) {
        error = QStringLiteral("exiftool failed: ") + QString::fromLocal8Bit(exiftool.readAllStandardError());
        return read;
    }
    // The JSON is an array with one object for each file, here a single one.
    const QJsonObject tags = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
    // Through a variant, because exiftool writes number-like values as JSON numbers, for which
    // QJsonValue::toString would give nothing. An absent tag gives an empty text.
    const auto tag = [&](const char *name) { return tags.value(QLatin1String(name)).toVariant().toString(); };
    const auto put = [&](const char *key, const char *name) {
        if (tags.contains(QLatin1String(name)))
            read.insert(QLatin1String(key), tag(name));
    };
    // Error comes second, so it replaces a warning when there are both.
    for (const QString &warning : {tag("ExifTool:Warning"), tag("ExifTool:Error")})
        if (!warning.isEmpty())
            read.insert(QStringLiteral("error"), warning);
    if (tags.contains(QStringLiteral("PNG:ImageWidth"))) {
        put("time", "PNG:CreationTime");
        put("software", "PNG:Software");
        put("model", "PNG:Source");
        return read;
    }
    if (tags.contains(QStringLiteral("ExifIFD:DateTimeOriginal"))) {
        QString time = tag("ExifIFD:DateTimeOriginal");
        time.replace(4, 1, QLatin1Char('-')).replace(7, 1, QLatin1Char('-')).replace(10, 1, QLatin1Char('T'));
        // Without an offset in the file, the time stands alone.
        read.insert(QStringLiteral("time"), time + tag("ExifIFD:OffsetTimeOriginal"));
    }
    put("software", "IFD0:Software");
    put("model", "IFD0:Model");
    return read;
}
