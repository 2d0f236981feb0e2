#include "devicepassword.h"

#include "settingsstore.h"

void DevicePassword::set(const QString &secret)
{
    wipe();
    m_secret = secret;
}

void DevicePassword::wipe()
{
    if (m_secret.isDetached())
        m_secret.fill(QChar(u'\0'));
    m_secret.clear();
}

bool DevicePassword::deviceAsked()
{
    const auto flag = SettingsStore::read(SettingsStore::AskPassword);
    return flag && *flag == QLatin1String("1");
}

void DevicePassword::setDeviceAsked(bool asked)
{
    if (asked != deviceAsked())
        SettingsStore::write(SettingsStore::AskPassword, asked ? QStringLiteral("1") : QStringLiteral("0"));
}
