/*
 * Holds one typed password with the PIN it belongs to, and records which devices ask for one in
 * two settings: a "1" or "0" flag for the unnamed device and a comma-separated PIN list for the
 * named ones. A change to the list starts from the stored one, reread without its invalid and
 * repeated entries. Wiping the held password leaves that record as it is.
 */
#include "capture/loader/devicepassword.h"

#include "capture/loader/devicelist.h"
#include "settings/settingsstore.h"

#include <QStringList>

namespace {

QStringList passwordPins()
{
    const auto list = SettingsStore::read(SettingsStore::PasswordPins);
    QStringList pins;
    if (list) {
        for (const QString &entry : list->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString pin = DeviceList::normalPin(entry);
            if (!pin.isEmpty() && !pins.contains(pin))
                pins << pin;
        }
    }
    return pins;
}

} // namespace

void DevicePassword::set(const QString &secret, const QString &pin)
{
    wipe();
    m_secret = secret;
    m_pin = pin;
}

void DevicePassword::wipe()
{
    // On a buffer shared with another QString, fill() would first make a copy and overwrite only
    // that, so it runs only for a sole holder.
    if (m_secret.isDetached())
        m_secret.fill(QChar(u'\0'));
    m_secret.clear();
    m_pin.clear();
}

bool DevicePassword::sameDevice(const QString &a, const QString &b)
{
    // samePin() is false for two empty PINs, yet here both mean the same unnamed device.
    return (a.isEmpty() && b.isEmpty()) || DeviceList::samePin(a, b);
}

bool DevicePassword::deviceAsked(const QString &pin)
{
    if (pin.isEmpty()) {
        const auto flag = SettingsStore::read(SettingsStore::AskPassword);
        return flag && *flag == QLatin1String("1");
    }
    return passwordPins().contains(DeviceList::normalPin(pin));
}

void DevicePassword::setDeviceAsked(bool asked, const QString &pin)
{
    // Besides saving a write, this keeps a PIN that is already listed from being appended a second
    // time.
    if (asked == deviceAsked(pin))
        return;
    if (pin.isEmpty()) {
        SettingsStore::write(SettingsStore::AskPassword, asked ? QStringLiteral("1") : QStringLiteral("0"));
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
    SettingsStore::write(SettingsStore::PasswordPins, pins.join(QLatin1Char(',')));
}
