#pragma once

#include "capture/loader/loaderrun.h"
#include "common/frontend.h"

#include <QString>

// Why a capture failed, read from how its loader run ended and what the loader said:
// the texts of Barry's bjavaloader (through the adapter) and of the maker's JavaLoader.
namespace FailureCause {

enum class Cause {
    None,             // the run left a bitmap
    PasswordWanted,   // the loader asks for the device password; none was sent
    PasswordRejected, // the device rejected the password it was given (an empty one too)
    TooFewTries,      // too few password tries left: the loader will not try
    NoDevice,         // no device, or none with the PIN given
    NoPermission,     // the user may not open the USB device
    DeviceBusy,       // another program holds the device
    DriverMissing,    // the maker's USB driver is not installed
    LoaderMissing,    // the Linux loader is not installed
    TimedOut,         // the loader did not end in time
    NoBitmap,         // the loader ended well but wrote no bitmap (the adapter says so too)
    Unknown,
};

struct Diagnosis
{
    Cause cause = Cause::Unknown;
    int triesLeft = -1;  // password tries the loader said are left; -1 when it did not say
    QString lastLine;    // the loader's last non-empty line
    int boundMs = -1;    // the time bound the loader was ended at; -1 when it was not
    // The device was answered with a password this run (an empty one too, as Barry 0.19 does
    // when given none); false when the loader's words show it answered with nothing.
    bool passwordSent = false;
};

// `exitStatus` is the loader's exit code, -1 when it did not exit by itself; `boundMs`
// the run's time bound, which the message of a run ended at it names.
Diagnosis diagnose(LoaderRun::Outcome outcome, int exitStatus, const QString &output, int boundMs = -1);

// The short Chinese message that says what to do, in `frontEnd`'s terms.
QString message(const Diagnosis &diagnosis, FrontEnd frontEnd = FrontEnd::Window);
inline QString message(Cause cause, FrontEnd frontEnd = FrontEnd::Window)
{
    Diagnosis d;
    d.cause = cause;
    return message(d, frontEnd);
}

bool isPassword(Cause cause);

}
