/*
 * Turns a capture's time and model into the texts its files carry. isoTime() and cleanModel()
 * serve the PNG's text chunks, while exifBlock() gathers the same facts for the JPEG. Both forms
 * of the time share offsetText().
 */
#include "capture/saving/screenshotmetadata.h"

#include "capture/image/exifblock.h"
#include "common/version.h"

namespace {

// "+08:00", "-03:30", "+00:00"
QString offsetText(int seconds)
{
    // The sign comes from the seconds, since the hours can be zero: -1800 gives 30 minutes and
    // "-00:30".
    const int minutes = qAbs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ScreenshotMetadata::software()
{
    return QStringLiteral("Kestrix " KESTRIX_VERSION_TEXT);
}

QString ScreenshotMetadata::isoTime() const
{
    if (!taken.isValid())
        return QString();
    return taken.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + offsetText(taken.offsetFromUtc());
}

QString ScreenshotMetadata::cleanModel() const
{
    QString text = model;
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    // Runs of blanks shrink to one and the ends are trimmed; a model of nothing but control
    // characters becomes empty, and the PNG then gets no "Source".
    return text.simplified();
}

std::vector<std::uint8_t> ScreenshotMetadata::exifBlock() const
{
    if (isEmpty())
        return {};
    ExifBlock::Fields fields;
    if (taken.isValid()) {
        fields.dateTimeOriginal = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
        fields.offsetTimeOriginal = offsetText(taken.offsetFromUtc()).toStdString();
    }
    fields.software = software().toStdString();
    // Not ASCII: left out by the block, rather than written as bytes no reader decodes alike.
    fields.model = cleanModel().toStdString();
    return ExifBlock::build(fields);
}
