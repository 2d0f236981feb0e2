#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What a capture saves: the JPEG (as always), a lossless PNG of the same pixels, or both
// under one number. Remembered in the settings as "format": "jpeg", "png" or "both".
namespace SaveFormat {

enum Format { Jpeg, Png, Both };

inline bool writesJpeg(Format format) { return format != Png; }
inline bool writesPng(Format format) { return format != Jpeg; }

QString toText(Format format);
// Nothing for a text that names no format.
std::optional<Format> fromText(QStringView text);

// The stored choice; JPEG when none is stored or the stored text names no format.
Format stored();
// Raises the store's "Failed to set data for 'format'".
void store(Format format);

}
