#include "app/usbwatch.h"

// The device-change message needs a window of the system's own; not watched here yet.
struct UsbWatch::Platform
{
};

UsbWatch::UsbWatch(const QString &, QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{
}

UsbWatch::~UsbWatch() = default;

void UsbWatch::rescan()
{
}
