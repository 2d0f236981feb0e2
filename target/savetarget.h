#pragma once

#include <QString>
#include <cstdint>

// What the folder list, the desktop button and the name field do to the stored choices.
namespace SaveTarget {

// The folder list's change: "snappath" becomes its current folder.
void storeFolder(const QString &currentFolder);

// A name without line breaks, tabs and the other control characters: what the name
// field keeps of a text, so that they never reach a file name.
QString oneLineName(const QString &text);

// The name field's change: "snapname" becomes the whole text, then the counter
// starts again at 0, and so does the stored "jishu" when the text is not the stored
// name already (as the field shows it). A failed write of the name raises and leaves the counter alone.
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
