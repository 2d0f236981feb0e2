#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The device a loader run reached, from its line "Device PIN: <hex>", read from the
// output as it comes in pieces of any size.
class PinLine
{
public:
    // The next piece of output.
    void feed(QByteArrayView bytes);

    // The output is over: its last line, without a line break, counts too.
    void finish();

    // The PIN of the last such line, in lower case; empty while there was none.
    QString pin() const { return m_pin; }

private:
    QString m_pin;
    QByteArray m_line; // the output's last line so far, while it may still be a PIN's
    bool m_lineTooLong = false;
};
