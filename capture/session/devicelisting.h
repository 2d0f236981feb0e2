#pragma once

#include "capture/loader/devicelist.h"
#include "capture/loader/failurecause.h"

#include <QList>
#include <QString>

// What is plugged in now, as the loader's listing said: no device is opened for a
// capture, no password is sent, no try spent.
struct DeviceListing
{
    QList<Device> devices;               // the ones that can be captured
    QList<UnopenableDevice> unopenable; // seen, but not to be opened
    QString failure; // what to tell when the listing itself could not be made; else empty
    QString details; // what the loader said
    bool cancelled = false; // the user called it off

    static DeviceListing fromOutput(const QString &output)
    {
        return DeviceListing{DeviceList::parse(output), DeviceList::unopenable(output), QString(), output, false};
    }

    // Why none can be picked when none works: none there, or none that may be opened.
    FailureCause::Cause whyNone() const;
};
