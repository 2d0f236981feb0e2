#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Reading back what a saved screenshot says of itself, besides its pixels.

// The tags of a JPEG's Exif block, by name ("Model", "Software", "ExifVersion",
// "DateTimeOriginal", "OffsetTimeOriginal"; any other as "0x9004"), each value as stored
// without its terminating zero. A block that breaks the TIFF rules gives "error".
QMap<QString, QByteArray> exifTags(const QByteArray &jpeg);
// The text chunks of a PNG, keyword to text (tEXt as Latin-1, iTXt as UTF-8).
QMap<QString, QString> pngTexts(const QByteArray &png);
// A PNG's chunk types in order ("IHDR", "tEXt", "IDAT", ...).
QList<QByteArray> pngChunkTypes(const QByteArray &png);
// Every IDAT's data, in order.
QByteArray pngImageData(const QByteArray &png);
// A JPEG with every APP1 marker segment taken out; the offsets of its APP1 markers.
QByteArray withoutApp1(const QByteArray &jpeg);
QList<qsizetype> app1Offsets(const QByteArray &jpeg);

// "time" (ISO 8601 with its offset, as the file says it), "software" and "model", each
// absent when the file holds none, for a JPEG or a PNG: by the readers above.
QMap<QString, QString> ownMetadata(const QByteArray &file);

// The same as an independent reader reads the file: exiftool where there is one (on
// Windows, where there is none, the readers above). `error` says why nothing was read.
QMap<QString, QString> readBackMetadata(const QString &path, QString &error);
