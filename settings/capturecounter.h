#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The number of the last saved screenshot, a 32-bit signed integer.
namespace CaptureCounter {

// "jishu" as stored: signed decimal without leading zeros.
QString toText(std::int32_t value);

// Raises "'<text>' is not a valid integer value", after a sentence in Chinese saying
// that the counter starts again from 0, unless the text is a whole number in the
// 32-bit range; one below 0 raises "'<text>' is not a valid screenshot number" after
// the same kind of sentence.
std::int32_t fromText(const QString &text);

// The next number, or nothing when the counter is at its largest value.
std::optional<std::int32_t> next(std::int32_t value);

}
