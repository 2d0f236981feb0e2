#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Asks the desktop to open a file or a folder with the user's own programs.
namespace DesktopOpener {

bool open(const QUrl &url);

// The saved screenshot, or its folder, in the user's own program; raises a report in
// Chinese saying which program is missing when the desktop has none for it.
void openFile(const QString &path);
void openFolder(const QString &path);

// Tests take the request here instead of starting a viewer. An empty function restores.
void setHook(std::function<bool(const QUrl &)> hook);

}
