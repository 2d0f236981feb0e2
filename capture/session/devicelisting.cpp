#include "capture/session/devicelisting.h"

FailureCause::Cause DeviceListing::whyNone() const
{
    if (unopenable.isEmpty())
        return FailureCause::Cause::NoDevice;
    return unopenable.first().why == UnopenableDevice::Why::Busy ? FailureCause::Cause::DeviceBusy
                                                                 : FailureCause::Cause::NoPermission;
}
