#pragma once

#include "capture/saving/savefailure.h"

#include <QString>

#include <optional>

// The pieces of SaveFailure that differ between systems: their error codes and words,
// and what their file names may hold.
namespace SaveFailurePlatform {

SaveFailure::SystemError lastError();
// The cause of a failed step on `fileName` that the system gave `code` for.
SaveFailure::Cause causeOf(SaveFailure::SystemError code, const QString &fileName);
QString errorText(SaveFailure::SystemError code);
// What the system says to a new file in `folder`, asked of the folder itself; 0 when it
// takes one. For when the failed step's own code was lost on the way.
SaveFailure::SystemError folderRefusal(const QString &folder);

// The first character of `fileName` that no file name can hold here.
std::optional<char16_t> forbiddenCharacter(const QString &fileName);
// When the disk refused a name for a character: the likely one (a FAT disk, say, takes
// fewer characters than the system does).
std::optional<char16_t> suspectCharacter(const QString &fileName);
// The part of `fileName` that is a device's name ("COM1" of "COM1.jpg"); empty when none.
QString reservedName(const QString &fileName);

struct Length
{
    bool wholePath = false; // else the file's name
    qsizetype length = 0, limit = 0;
};
// A name or path longer than the system takes, counted as it counts them.
std::optional<Length> overLength(const QString &fileName, const QString &path);
// What those lengths count, in Chinese.
QString lengthUnit();

}
