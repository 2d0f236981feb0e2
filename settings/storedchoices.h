#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <QStringList>

// The user's stored choices: read once as a front end starts from them (by the window at
// start-up, by the command line for its capture), and the one place each is written. Every
// write raises the store's "Failed to set data for '%s'".
namespace StoredChoices {

// The base name of saved screenshots until the user gives another.
QString defaultName();

struct Choices
{
    std::optional<QString> folder; // "snappath" as stored; nothing when none is
    QString name;                  // "snapname", else the default name
    bool nameStored = false;       // "snapname" is in the store
    std::int32_t counter = 0;      // "jishu", else 0
    // What could not be read of the store, when something could not (SettingsStore::unreadableText()).
    std::optional<QString> unreadable;
    // Why a stored counter that is no number counts as 0; empty when it is one, or absent.
    QString counterError;
};

// Creates the store when there is none. Raises the store's errors.
Choices read();

// "autocopy": the window puts each saved capture on the clipboard too. Off unless stored on.
bool autoCopy();
void storeAutoCopy(bool on);

// "snappath", as a native path.
void storeFolder(const QString &folder);
// "snapname", as stored.
std::optional<QString> storedName();
void storeName(const QString &name);
// "format", as its text.
std::optional<QString> formatText();
void storeFormatText(const QString &text);
// "devicepin": the device chosen last, as stored.
std::optional<QString> devicePin();
void storeDevicePin(const QString &pin);
// Which devices asked for a password at an earlier capture (never the password): the flag
// "askpassword" of the one a loader did not name, and the PINs in "passwordpins".
bool unnamedAskedPassword();
void storeUnnamedAskedPassword(bool asked);
QStringList askedPasswordPins(); // as stored, one PIN an entry
void storeAskedPasswordPins(const QStringList &pins);

}
