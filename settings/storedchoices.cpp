/*
 * Turns stored texts into typed choices and writes changed ones back, one key per call. read()
 * gathers folder, name and counter together; the other values are read and written singly. Nothing
 * is cached here, so each getter asks SettingsStore again, and its errors reach the caller.
 */
#include "settings/storedchoices.h"

#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/settingsstore.h"

#include <QDir>

namespace StoredChoices {

QString defaultName()
{
    return QStringLiteral("kxshot");
}

Choices read()
{
    SettingsStore::ensureExists();
    Choices choices;
    choices.unreadable = SettingsStore::unreadableText();
    if (const auto path = SettingsStore::read(SettingsStore::SnapPath))
        choices.folder = *path;
    const auto name = SettingsStore::read(SettingsStore::SnapName);
    // Tells a stored "kxshot" from the default of the same text.
    choices.nameStored = name.has_value();
    choices.name = name.value_or(defaultName());
    if (const auto jishu = SettingsStore::read(SettingsStore::Jishu)) {
        // Only the conversion is caught: "-1" leaves its message in counterError and the other
        // choices still return, while a value that is not text raises from the read above.
        try {
            choices.counter = CaptureCounter::fromText(*jishu);
        } catch (const KestrixError &error) {
            choices.counterError = error.message();
        }
    }
    return choices;
}

bool autoCopy()
{
    // An absent value equals no text, so it counts as off.
    return SettingsStore::read(SettingsStore::AutoCopy) == QLatin1String("1");
}

void storeAutoCopy(bool on)
{
    SettingsStore::write(SettingsStore::AutoCopy, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void storeFolder(const QString &folder)
{
    SettingsStore::write(SettingsStore::SnapPath, QDir::toNativeSeparators(folder));
}

std::optional<QString> storedName()
{
    return SettingsStore::read(SettingsStore::SnapName);
}

void storeName(const QString &name)
{
    SettingsStore::write(SettingsStore::SnapName, name);
}

std::optional<QString> formatText()
{
    return SettingsStore::read(SettingsStore::Format);
}

void storeFormatText(const QString &text)
{
    SettingsStore::write(SettingsStore::Format, text);
}

std::optional<QString> devicePin()
{
    return SettingsStore::read(SettingsStore::DevicePin);
}

void storeDevicePin(const QString &pin)
{
    SettingsStore::write(SettingsStore::DevicePin, pin);
}

bool unnamedAskedPassword()
{
    return SettingsStore::read(SettingsStore::AskPassword) == QLatin1String("1");
}

void storeUnnamedAskedPassword(bool asked)
{
    SettingsStore::write(SettingsStore::AskPassword, asked ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList askedPasswordPins()
{
    // Absent or empty text gives an empty list; "12,,34" gives "12" and "34".
    return SettingsStore::read(SettingsStore::PasswordPins).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void storeAskedPasswordPins(const QStringList &pins)
{
    // Replaces the whole list, so pins must include the ones to keep.
    SettingsStore::write(SettingsStore::PasswordPins, pins.join(QLatin1Char(',')));
}

}
