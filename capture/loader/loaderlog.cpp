#include "capture/loader/loaderlog.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isContinuation(char c)
{
    return (quint8(c) & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a byte starts; 0 for one that starts none.
int sequenceLength(char c)
{
    const quint8 b = quint8(c);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

LoaderLog::LoaderLog(qsizetype limit) : m_limit(std::max<qsizetype>(limit, 1))
{
}

void LoaderLog::append(QByteArrayView bytes)
{
    m_total += bytes.size();
    if (bytes.size() >= m_limit) {
        m_bytes = bytes.last(m_limit).toByteArray();
        return;
    }
    m_bytes.append(bytes);
    if (m_bytes.size() > 2 * m_limit)
        m_bytes.remove(0, m_bytes.size() - m_limit);
}

void LoaderLog::shrink()
{
    if (m_bytes.size() > m_limit)
        m_bytes = bytes(); // a copy of its own size
    m_bytes.squeeze();
}

QByteArray LoaderLog::bytes() const
{
    return m_bytes.right(m_limit);
}

QByteArray LoaderLog::keptFromWholeCharacter() const
{
    QByteArray kept = bytes();
    // The cut may fall inside a UTF-8 sequence: start at the next whole character.
    if (kept.size() < m_total) {
        qsizetype skip = 0;
        while (skip < 3 && skip < kept.size() && isContinuation(kept.at(skip)))
            ++skip;
        kept.remove(0, skip);
    }
    return kept;
}

QString LoaderLog::text() const
{
    return decode(keptFromWholeCharacter());
}

QString LoaderLog::textSoFar() const
{
    QByteArray kept = keptFromWholeCharacter();
    // A read may end inside a character; its rest comes with the next one.
    for (qsizetype back = 1; back <= 3 && back <= kept.size(); ++back) {
        const char c = kept.at(kept.size() - back);
        if (isContinuation(c))
            continue;
        if (sequenceLength(c) > back)
            kept.chop(back);
        break;
    }
    return decode(kept);
}

QString LoaderLog::decode(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end counts as an error, not as pending input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLocal8Bit(bytes) : text;
}
