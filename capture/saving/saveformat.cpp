/*
 * Maps each format to its stored word and back, with toText() holding the only list of words, so
 * reading and writing cannot drift apart.
 */
#include "capture/saving/saveformat.h"

#include "settings/storedchoices.h"

namespace SaveFormat {

QString toText(Format format)
{
    switch (format) {
    case Png:
        return QStringLiteral("png");
    case Both:
        return QStringLiteral("both");
    case Jpeg:
        break;
    }
    return QStringLiteral("jpeg");
}

std::optional<Format> fromText(QStringView text)
{
    // Compares without case, so "PNG" gives Png; a new format must be added here too.
    for (const Format format : {Jpeg, Png, Both})
        if (text.compare(toText(format), Qt::CaseInsensitive) == 0)
            return format;
    return std::nullopt;
}

Format stored()
{
    const auto text = StoredChoices::formatText();
    return text ? fromText(*text).value_or(Jpeg) : Jpeg;
}

void store(Format format)
{
    StoredChoices::storeFormatText(toText(format));
}

} // namespace SaveFormat
