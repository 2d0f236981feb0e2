#pragma once

#include <QUrl>
#include <functional>

// Asks the desktop to open a file or a folder with the user's own programs.
namespace DesktopOpener {

bool open(const QUrl &url);

// Tests take the request here instead of starting a viewer. An empty function restores.
void setHook(std::function<bool(const QUrl &)> hook);

}
