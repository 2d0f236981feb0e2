#include "capture/session/devicechoice.h"

#include "settings/storedchoices.h"

#include <algorithm>

namespace DeviceChoice {

QString remembered()
{
    const auto stored = StoredChoices::devicePin();
    return stored ? DeviceList::normalPin(*stored) : QString();
}

void remember(const QString &pin)
{
    const QString normal = DeviceList::normalPin(pin);
    if (!normal.isEmpty() && normal != remembered())
        StoredChoices::storeDevicePin(normal);
}

namespace {

QStringList passwordPins()
{
    QStringList pins;
    for (const QString &entry : StoredChoices::askedPasswordPins()) {
        const QString pin = DeviceList::normalPin(entry);
        if (!pin.isEmpty() && !pins.contains(pin))
            pins << pin;
    }
    return pins;
}

} // namespace

bool askedPassword(const QString &pin)
{
    if (pin.isEmpty())
        return StoredChoices::unnamedAskedPassword();
    return passwordPins().contains(DeviceList::normalPin(pin));
}

void setAskedPassword(bool asked, const QString &pin)
{
    if (asked == askedPassword(pin))
        return;
    if (pin.isEmpty()) {
        StoredChoices::storeUnnamedAskedPassword(asked);
        return;
    }
    const QString normal = DeviceList::normalPin(pin);
    if (normal.isEmpty())
        return;
    QStringList pins = passwordPins();
    if (asked)
        pins << normal;
    else
        pins.removeAll(normal);
    StoredChoices::storeAskedPasswordPins(pins);
}

Next afterNotFound(const QString &triedPin, const QList<Device> &connected, const QList<UnopenableDevice> &unopenable)
{
    Next next;
    next.request.unopenable = unopenable;
    // The default step is NoDevice, but the unopenable devices already go along with it.
    if (connected.isEmpty())
        return next;
    if (connected.size() == 1) {
        // The very device the loader could not find: trying it again would find nothing either.
        if (DeviceList::samePin(connected.first().pin, triedPin))
            return next;
        next.step = Next::Step::Capture;
        next.pin = connected.first().pin;
        return next;
    }
    next.step = Next::Step::Ask;
    next.request.devices = DeviceList::withFirst(connected, triedPin);
    const bool there = std::any_of(connected.cbegin(), connected.cend(),
                                   [&](const Device &d) { return DeviceList::samePin(d.pin, triedPin); });
    if (!there)
        next.request.missingPin = DeviceList::normalPin(triedPin);
    return next;
}

} // namespace DeviceChoice
