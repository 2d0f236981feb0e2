#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <vector>

// Naming and writing of saved screenshots. A saved screenshot never replaces a file:
// it is written whole under a temporary name in the target folder and only then
// given its final name, if that name is still free.
namespace ScreenshotSaver {

// folder + separator + name + number + ".jpg"; no separator is doubled at a root.
QString targetPath(const QString &folder, const QString &name, std::int32_t number);

struct Saved
{
    QString path;
    std::int32_t number = 0;
};

// Saves under the first free number from `number` on. Raises a SaveFailure, its cause
// told in Chinese before "Cannot create file <path>", when the file cannot be written,
// leaving nothing behind; and the numbering error when every number up to the largest
// is taken.
Saved save(const QString &folder, const QString &name, std::int32_t number,
           const std::vector<std::uint8_t> &bytes);

// A save's temporary file left in `folder` by a copy that was killed while saving: a file
// named like the temporary ones that has not changed for longer than `age`. A younger
// one may be another copy's save in progress. Removes those; gives the names removed.
constexpr std::chrono::hours LeftoverPartAge{1};
QStringList removeLeftoverParts(const QString &folder, std::chrono::seconds age = LeftoverPartAge);

// The text of the error for a counter that has reached its largest value.
QString numbersExhaustedText();

}
