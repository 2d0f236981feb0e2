#pragma once

#include <QList>
#include <QString>

// A handheld plugged in: its PIN as the device shows it (eight hexadecimal digits, in
// capitals) and what the loader calls it.
struct Device
{
    QString pin;
    QString description;

    bool operator==(const Device &) const = default;
};

// The devices a loader's listing names ("-u enum": one "PIN, description" line each, as
// Barry's bidentify prints them), and how PINs compare.
namespace DeviceList {

// Lines that are not a device (the probe's complaints, errors) are passed over; a PIN
// named twice counts once.
QList<Device> parse(const QString &output);

// "2a5c3f10", "2A5C3F10" and "02a5c3f10" are one PIN; empty when `text` is none.
QString normalPin(const QString &text);

bool samePin(const QString &a, const QString &b);

// The devices with the one whose PIN is `first` moved to the front, the rest in order.
QList<Device> withFirst(QList<Device> devices, const QString &first);

}
