#pragma once

#include <QString>

// The device password the user typed: in memory only, for as long as the window is
// open, never written anywhere. Whether the device asked for one is kept in the
// settings (a flag, never the secret), so that a restart asks before the loader runs.
class DevicePassword
{
public:
    DevicePassword() = default;
    DevicePassword(const DevicePassword &) = delete;
    DevicePassword &operator=(const DevicePassword &) = delete;
    ~DevicePassword() { wipe(); }

    bool isSet() const { return !m_secret.isEmpty(); }
    const QString &secret() const { return m_secret; }

    // An empty text means "no password".
    void set(const QString &secret);
    // Overwrites the secret before letting it go.
    void wipe();

    // The flag: the device asked for a password at an earlier capture.
    static bool deviceAsked();
    static void setDeviceAsked(bool asked);

private:
    QString m_secret;
};
