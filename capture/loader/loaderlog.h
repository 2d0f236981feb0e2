#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The newest output of the loader, kept as bytes up to a bound: the oldest bytes
// give way as new ones come. The buffer may run to twice the bound before the
// oldest are dropped, so a flood costs about one copy of each byte, never a shift
// of the whole buffer at every read.
class LoaderLog
{
public:
    explicit LoaderLog(qsizetype limit);

    void append(QByteArrayView bytes);

    qsizetype limit() const { return m_limit; }

    // Gives back the room beyond the kept bytes.
    void shrink();

    // Every byte appended so far, kept or not.
    qint64 total() const { return m_total; }

    // The newest bytes, at most limit() of them.
    QByteArray bytes() const;

    // Those bytes as text: UTF-8, else the system's 8-bit encoding. Where older
    // bytes were dropped it starts at the next whole character.
    QString text() const;

    // The same while more may come: a character cut off at the very end is left
    // out until the rest of it arrives.
    QString textSoFar() const;

    // Loader output as text: UTF-8, else the system's 8-bit encoding.
    static QString decode(const QByteArray &bytes);

private:
    QByteArray keptFromWholeCharacter() const;

    QByteArray m_bytes;
    qsizetype m_limit;
    qint64 m_total = 0;
};
