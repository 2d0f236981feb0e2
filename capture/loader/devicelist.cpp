/*
 * Turns the text a loader prints into lists of devices, line by line, and brings PINs to one form
 * so that they can be compared. Parsing and moving a chosen device to the front rely on the same
 * normalisation, so another spelling of a PIN still matches. Lines that do not fit are skipped
 * without a report.
 */
#include "capture/loader/devicelist.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace DeviceList {

// Leading zeros are dropped before the capture and padded back at the end: "0x00ab12" captures
// "ab12" and gives "0000AB12". Nine digits pass only if the first is a zero.
QString normalPin(const QString &text)
{
    // Also as the window shows it ("PIN 2A5C3F10") and as C writes it ("0x2a5c3f10").
    static const QRegularExpression hex(QStringLiteral("^(?:PIN\\s+)?(?:0[Xx])?0*([0-9A-Fa-f]{1,8})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = hex.match(text.trimmed());
    if (!m.hasMatch())
        return QString();
    const QString digits = m.captured(1).toUpper();
    if (digits.count(QLatin1Char('0')) == digits.size())
        return QString(); // no device has PIN 0
    return digits.rightJustified(8, QLatin1Char('0'));
}

bool samePin(const QString &a, const QString &b)
{
    // Two texts that are no PIN both normalise to empty and must not count as equal.
    const QString left = normalPin(a);
    return !left.isEmpty() && left == normalPin(b);
}

QList<Device> parse(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("^([0-9A-Fa-f]{1,9}),[ \\t]*(.*)$"));
    QList<Device> devices;
    for (const QString &text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        if (!m.hasMatch())
            continue;
        const QString pin = normalPin(m.captured(1));
        // For a repeated PIN the first description stays.
        if (pin.isEmpty() || std::any_of(devices.cbegin(), devices.cend(), [&](const Device &d) { return d.pin == pin; }))
            continue;
        // The description is the device's own text: nothing in it may steer the display.
        QString description = m.captured(2).trimmed();
        // Spaces, not removal, keep the words apart; simplified() then folds the runs.
        for (QChar &c : description)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                c = QLatin1Char(' ');
        devices.append(Device{pin, description.simplified()});
    }
    return devices;
}

QList<UnopenableDevice> unopenable(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("^Device (\\S+): \\((EACCES|EPERM|EBUSY)\\) "));
    QList<UnopenableDevice> devices;
    for (const QString &text : output.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        if (!m.hasMatch())
            continue;
        UnopenableDevice device{m.captured(1), m.captured(2) == QLatin1String("EBUSY")
                                                   ? UnopenableDevice::Why::Busy
                                                   : UnopenableDevice::Why::NoPermission};
        // Equality covers the reason too, so one place reported both busy and forbidden is listed
        // twice.
        if (!devices.contains(device))
            devices.append(device);
    }
    return devices;
}

QList<Device> withFirst(QList<Device> devices, const QString &first)
{
    // [A, B, C] with C as `first` becomes [C, A, B]; without a match the order stays.
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const Device &d) { return samePin(d.pin, first); });
    if (it != devices.end())
        std::rotate(devices.begin(), it, it + 1);
    return devices;
}

} // namespace DeviceList
