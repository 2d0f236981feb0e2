/*
 * Gathers the stored settings into one Choices, with defaults for absent values. read() creates
 * the store, notes whether it is readable, then fetches each value. A bad counter text becomes a
 * message; other store errors reach the caller.
 */
#include "settings/storedchoices.h"

#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/settingsstore.h"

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
    choices.nameStored = name.has_value();
    choices.name = name.value_or(defaultName());
    if (const auto jishu = SettingsStore::read(SettingsStore::Jishu)) {
        // Covers the conversion only: "abc" leaves the counter at 0 and keeps the reason.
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
    // An absent value compares unequal, so it means off.
    return SettingsStore::read(SettingsStore::AutoCopy) == QLatin1String("1");
}

void storeAutoCopy(bool on)
{
    SettingsStore::write(SettingsStore::AutoCopy, on ? QStringLiteral("1") : QStringLiteral("0"));
}

}
