#pragma once

#include <QString>

// The device password the user typed: in memory only, for as long as the window is
// open, never written anywhere, and only for the device it was given for. Whether a
// device asked for one is kept in the settings (a flag, never the secret), so that a
// restart asks before the loader runs.
//
// A device is named by its PIN; an empty PIN is the one device a capture that named
// none reached.
class DevicePassword
{
public:
    DevicePassword() = default;
    DevicePassword(const DevicePassword &) = delete;
    DevicePassword &operator=(const DevicePassword &) = delete;
    ~DevicePassword() { wipe(); }

    bool isSet() const { return !m_secret.isEmpty(); }
    // Set, and given for this device.
    bool isSetFor(const QString &pin) const { return isSet() && sameDevice(m_pin, pin); }
    const QString &secret() const { return m_secret; }
    const QString &device() const { return m_pin; }

    // An empty text means "no password".
    void set(const QString &secret, const QString &pin = QString());
    // Overwrites the secret before letting it go.
    void wipe();

    // The flag: the device asked for a password at an earlier capture.
    static bool deviceAsked(const QString &pin = QString());
    static void setDeviceAsked(bool asked, const QString &pin = QString());

    static bool sameDevice(const QString &a, const QString &b);

private:
    QString m_secret;
    QString m_pin;
};
