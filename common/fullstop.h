#pragma once

#include <QString>

// The standard error report's rule: a full stop is added when the last character sorts
// after ".", so "abc.", "abc!" and "abc " stay as they are. A Chinese sentence has its own
// full stop: "。." would be garbage, so 。！？ and … end a text as well.
inline QString withFullStop(const QString &message)
{
    static const QString sentenceEnds = QStringLiteral("。！？…");
    if (!message.isEmpty() && message.back() > QLatin1Char('.') && !sentenceEnds.contains(message.back()))
        return message + QLatin1Char('.');
    return message;
}
