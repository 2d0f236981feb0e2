/*
 * Masks secrets in a stream: feed() joins the bytes held back earlier to the new ones, replaces
 * whole copies and holds back an end that may begin another; flush() hands that end out unchanged.
 */
#include "capture/loader/outputmask.h"

#include <algorithm>

OutputMask::OutputMask(const QList<QByteArray> &secrets)
{
    for (const QByteArray &secret : secrets)
        if (!secret.isEmpty() && !m_secrets.contains(secret))
            m_secrets << secret;
    // A shorter secret replaced first could break up a longer one that contains it and leave the
    // rest readable.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
}

QByteArray OutputMask::feed(QByteArrayView bytes)
{
    if (m_secrets.isEmpty())
        return bytes.toByteArray();
    QByteArray text = m_pending;
    text.append(bytes);
    m_pending.clear();
    for (const QByteArray &secret : m_secrets)
        text.replace(secret, Masked.toByteArray());
    // The longest end of the text that a secret starts with waits for more.
    qsizetype hold = 0;
    // With the secret "abcd", "xxab" gives out "xx" and holds "ab"; whole copies are already
    // replaced, hence size() - 1.
    for (const QByteArray &secret : m_secrets)
        for (qsizetype n = std::min(secret.size() - 1, text.size()); n > hold; --n)
            if (QByteArrayView(text).last(n) == QByteArrayView(secret).first(n)) {
                hold = n;
                break;
            }
    m_pending = text.last(hold);
    text.chop(hold);
    return text;
}

QByteArray OutputMask::flush()
{
    QByteArray rest;
    rest.swap(m_pending);
    return rest;
}
