#pragma once

#include <QString>
#include <optional>

// The stored values: "snappath", "snapname", "jishu", the "askpassword" flag, the chosen
// device "devicepin" with the "passwordpins" known to want a password, "format" and
// "autocopy".
// Each call opens the store afresh, acts, syncs and closes it, so another
// copy of the program, or a crash, never sees a half-written store.
namespace SettingsStore {

inline constexpr const char *SnapPath = "snappath";
inline constexpr const char *SnapName = "snapname";
inline constexpr const char *Jishu = "jishu";
// "1" while the device is known to want a password; never the password itself.
inline constexpr const char *AskPassword = "askpassword";
// The PIN of the device chosen among several. A PIN names a device; it is no secret.
inline constexpr const char *DevicePin = "devicepin";
// The PINs of the devices known to want a password, comma-separated; "askpassword" stays
// the flag of a capture that named no device.
inline constexpr const char *PasswordPins = "passwordpins";
// What a capture saves: "jpeg" (also when absent), "png" or "both".
inline constexpr const char *Format = "format";
// "1" while each saved capture goes to the clipboard too; off when absent.
inline constexpr const char *AutoCopy = "autocopy";

// How long a write waits for another copy's lock on the store before it gives up.
inline constexpr int StoreLockWaitMs = 5'000;

// Creates the store when it does not exist yet (no values in it).
void ensureExists();

// The value's text, or nothing when the value is absent or the store cannot be read.
// A value that is not text raises "Invalid data type for '<name>'".
std::optional<QString> read(const char *name);

// Nothing when the store reads well; else what a user is told before the stored values
// are relied on: which file (or registry key) could not be read, why, and that the
// stored folder, name and format it should hold were not used. A value that could be
// read is still used, as read() gives it.
std::optional<QString> unreadableText();

// Raises a sentence in Chinese saying where the store is and what to do, then on a line
// of its own "Failed to set data for '<name>'", when the value did not reach the store.
void write(const char *name, const QString &text);

}
