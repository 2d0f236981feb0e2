#include "capture/loader/pinline.h"

#include <cctype>

namespace {

constexpr qsizetype LongestPinLine = 64;
constexpr QByteArrayView PinLabel("Device PIN: ");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The PIN of a line "Device PIN: <1 to 8 hex digits>", blanks around it allowed; else empty.
QString pinOfLine(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (!line.startsWith(PinLabel))
        return {};
    const QByteArrayView digits = line.sliced(PinLabel.size());
    if (digits.isEmpty() || digits.size() > 8)
        return {};
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return QString::fromLatin1(digits).toLower();
}

} // namespace

void PinLine::feed(QByteArrayView bytes)
{
    // Only a line holding the label is looked at: a flood of other lines costs one search
    // for it, not a look at each line. The line left unfinished by one read is finished by
    // the next, so a flood after the PIN's line does not push it out of the kept tail; a line
    // too long to be one is passed over.
    const qsizetype firstEnd = bytes.indexOf('\n');
    const QByteArrayView first = firstEnd < 0 ? bytes : bytes.first(firstEnd);
    if (m_line.size() + first.size() > LongestPinLine)
        m_lineTooLong = true;
    else
        m_line.append(first);
    if (firstEnd < 0)
        return;
    finish();
    bytes = bytes.sliced(firstEnd + 1);

    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    const QByteArrayView whole = bytes.first(lastEnd + 1);
    for (qsizetype at = whole.indexOf(PinLabel); at >= 0;) {
        const qsizetype start = whole.first(at).lastIndexOf('\n') + 1;
        const qsizetype end = whole.indexOf('\n', at);
        if (end - start <= LongestPinLine) {
            // The last one counts: a loader names the device it went on with.
            const QString pin = pinOfLine(whole.sliced(start, end - start));
            if (!pin.isEmpty())
                m_pin = pin;
        }
        at = whole.indexOf(PinLabel, end + 1);
    }

    const QByteArrayView rest = bytes.sliced(lastEnd + 1);
    if (rest.size() > LongestPinLine)
        m_lineTooLong = true;
    else
        m_line = rest.toByteArray();
}

void PinLine::finish()
{
    if (!m_lineTooLong) {
        const QString pin = pinOfLine(m_line);
        if (!pin.isEmpty())
            m_pin = pin;
    }
    m_line.clear();
    m_lineTooLong = false;
}
