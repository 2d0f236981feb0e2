#pragma once

#include <QSettings>
#include <QString>

// Where the store lives on this platform: settingsstore_unix.cpp or settingsstore_win.cpp.
namespace SettingsStore::Platform {

// A fresh handle on the store.
QSettings open();

// The store as a user finds it: the file's path, or the registry key's name.
QString location();

}
