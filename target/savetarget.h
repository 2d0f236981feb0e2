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
// Why the desktop button found no desktop folder to choose, and that nothing was chosen.
QString noDesktopText();

// Why a folder could not be entered, as far as can be told from outside.
enum class FolderProblem { Missing, NoAccess, NotAFolder };
FolderProblem folderProblem(const QString &folder);

// What the window says while the stored folder cannot be entered: which folder, why,
// where captures go meanwhile, and that it stays the stored one until another is chosen.
// The paths are shown as given.
QString unavailableFolderText(FolderProblem problem, const QString &stored, const QString &fallback);

}
