#pragma once

#include <QString>
#include <cstdint>

// What the folder list, the desktop button and the name field do to the stored choices.
namespace SaveTarget {

// The folder list's change: "snappath" becomes its current folder.
void storeFolder(const QString &currentFolder);

// The name field's change: "snapname" becomes the whole text, then the counter
// starts again at 0. The stored "jishu" waits for the next capture. A failed
// write raises and leaves the counter alone.
void storeName(const QString &text, std::int32_t &counter);

// The current user's desktop folder, or nothing when it cannot be had or does not exist.
QString desktopFolder();

}
