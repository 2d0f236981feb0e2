#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The user's stored choices as a front end starts from them: read once, by the window at
// start-up and by the command line for its capture.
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
// Raises the store's "Failed to set data for 'autocopy'".
void storeAutoCopy(bool on);

}
