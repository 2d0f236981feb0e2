#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Replaces every copy of a secret in a stream of output with asterisks, also a copy that
// arrives split across reads: bytes that may begin one wait for the next read.
class OutputMask
{
public:
    static constexpr QByteArrayView Masked = "******";

    OutputMask() = default;
    // Each form the secret may take in the output (its encodings); empty ones are ignored.
    explicit OutputMask(const QList<QByteArray> &secrets);

    QByteArray feed(QByteArrayView bytes);
    // What was held back, at the end of the stream.
    QByteArray flush();

private:
    QList<QByteArray> m_secrets; // longest first
    QByteArray m_pending;
};
