#pragma once

#include <QStringView>

// True when `name` is what QTemporaryFile or QTemporaryDir makes of `pattern`: its one
// "XXXXXX" replaced by six letters or digits. Cheaper at start-up than a regular expression.
inline bool isTemporaryName(QStringView name, QStringView pattern)
{
    const qsizetype at = pattern.indexOf(u"XXXXXX");
    if (at < 0 || name.size() != pattern.size() || !name.startsWith(pattern.left(at))
        || !name.endsWith(pattern.mid(at + 6)))
        return false;
    for (const QChar c : name.mid(at, 6))
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}
