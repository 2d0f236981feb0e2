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

// A handheld the listing saw but could not open, so neither its PIN nor its name is known:
// Barry names it by its USB place ("libusb1-1:8").
struct UnopenableDevice
{
    enum class Why { NoPermission, Busy };
    QString usbName;
    Why why;

    bool operator==(const UnopenableDevice &) const = default;
};

// The devices a loader's listing names ("-u enum": one "PIN, description" line each, as
// Barry's bidentify prints them), and how PINs compare.
namespace DeviceList {

// Lines that are not a device (the probe's complaints, errors) are passed over; a PIN
// named twice counts once.
QList<Device> parse(const QString &output);

// The devices the probe could not open, from its lines "Device libusb1-1:8: (EACCES) ..."
// (bidentify prints them on its standard error, bjavaloader on its output): no permission
// (EACCES, EPERM) or held by another program (EBUSY).
QList<UnopenableDevice> unopenable(const QString &output);

// "2a5c3f10", "2A5C3F10", "02a5c3f10", "0x2a5c3f10" and "PIN 2A5C3F10" are one PIN, given
// back as eight capitals; empty when `text` is none (PIN 0 is none).
QString normalPin(const QString &text);

bool samePin(const QString &a, const QString &b);

// The devices with the one whose PIN is `first` moved to the front, the rest in order.
QList<Device> withFirst(QList<Device> devices, const QString &first);

}
