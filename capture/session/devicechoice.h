#pragma once

#include "capture/loader/devicelist.h"

#include <QList>
#include <QString>

// What the user is asked when the loader found no device and several are plugged in.
struct DeviceRequest
{
    QList<Device> devices; // the plugged-in devices, the one chosen last first
    QString missingPin;    // the device chosen last, when it is not among them; else empty
    QList<UnopenableDevice> unopenable; // those the listing saw but could not open
    bool onlyChoosing = false; // the user asked to choose (选择设备…): nothing is captured now
};

// Which of several handhelds a capture goes to. The choice is kept in the settings
// ("devicepin") and passed to the loader from then on, so later captures, also after a
// restart, go straight to that device; with one device plugged in, none is ever needed.
namespace DeviceChoice {

// The PIN chosen last, as the device shows it; empty when none was (or the stored one is
// no PIN).
QString remembered();
void remember(const QString &pin);

// Whether the device (by PIN; empty: one the loader did not name) asked for a password at
// an earlier capture: a flag, never the password, so that a restart asks before the loader
// runs.
bool askedPassword(const QString &pin = QString());
void setAskedPassword(bool asked, const QString &pin = QString());

// After the loader found no device with `triedPin` (empty: it was given none), what the
// devices it then listed call for.
struct Next
{
    enum class Step {
        NoDevice, // none there, or only the one the loader could not reach: say so
        Capture,  // one other device: capture it
        Ask,      // several: ask which
    };
    Step step = Step::NoDevice;
    QString pin;           // Capture: the device's PIN
    DeviceRequest request; // Ask: what to ask
};
Next afterNotFound(const QString &triedPin, const QList<Device> &connected,
                   const QList<UnopenableDevice> &unopenable = {});

}
