/*
 * Takes the metadata of JPEG and PNG bytes apart by hand, so tests can check what a screenshot
 * says of itself. JPEG input goes through a walk over its marker segments, and an Exif block found
 * there is read as TIFF, IFD by IFD; PNG input goes through a walk over its chunks. ownMetadata
 * chooses between the two by the file's first bytes and brings both to the same keys. Nothing is
 * kept between calls.
 */
#include "tests/support/filemetadata.h"

namespace {

// Little-endian, as the TIFF block is read here: the last byte is taken first, so 2A 00 gives 42.
// It checks no bounds, so the caller must have made sure that `bytes` bytes follow `at`.
quint32 le(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

// Big-endian, for JPEG segment lengths and PNG chunk lengths: 00 10 gives 16. The same
// precondition on bounds holds as for le.
quint32 be(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

struct Segment
{
    qsizetype at;     // its 0xFF
    quint8 marker;
    QByteArray data;  // after the length
};

// The marker segments before the scan.
QList<Segment> segments(const QByteArray &jpeg)
{
    QList<Segment> found;
    // Past the two bytes of the SOI marker, which has no length.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // The length counts its own two bytes but not the marker's. With 16 at offset 2, the data
        // is the 14 bytes from offset 6, and the next marker is at 2 + 2 + 16 = 20.
        const qsizetype length = be(jpeg, at + 2, 2);
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        found.append(Segment{at, marker, jpeg.mid(at + 4, length - 2)});
        // The scan's compressed data follows SOS without a length, so the walk cannot go on beyond
        // it.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return found;
}

QString tagName(quint16 tag)
{
    switch (tag) {
    case 0x0110: return QStringLiteral("Model");
    case 0x0131: return QStringLiteral("Software");
    case 0x9000: return QStringLiteral("ExifVersion");
    case 0x9003: return QStringLiteral("DateTimeOriginal");
    case 0x9011: return QStringLiteral("OffsetTimeOriginal");
    default: return QStringLiteral("0x%1").arg(tag, 4, 16, QLatin1Char('0'));
    }
}

// One IFD of `tiff` into `tags`; the Exif IFD's offset when it points to one. False when
// the IFD breaks the rules: out of bounds, tags out of order, odd offsets, an ASCII value
// without its zero or with a byte beyond 7 bits.
bool readIfd(const QByteArray &tiff, quint32 at, QMap<QString, QByteArray> &tags, quint32 *exif)
{
    if (at % 2 || at + 2 > quint32(tiff.size()))
        return false;
    const quint32 count = le(tiff, at, 2);
    // The count, 12 bytes for each entry and the 4-byte link to the next IFD must all fit before
    // an entry is read.
    if (at + 2 + count * 12 + 4 > quint32(tiff.size()))
        return false;
    quint32 previous = 0;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype e = at + 2 + i * 12;
        const quint16 tag = quint16(le(tiff, e, 2)), type = quint16(le(tiff, e + 2, 2));
        const quint32 n = le(tiff, e + 4, 4);
        // Tags must rise strictly, so a duplicate is refused too. The first entry has nothing to
        // be compared with.
        if (i > 0 && tag <= previous)
            return false;
        previous = tag;
        const quint32 size = type == 4 ? n * 4 : type == 3 ? n * 2 : n; // LONG, SHORT, bytes
        QByteArray value;
        // A value of up to 4 bytes sits in the entry itself; a longer one is stored elsewhere, and
        // the entry holds its offset from the start of the TIFF block.
        if (size <= 4) {
            value = tiff.mid(e + 8, size);
        } else {
            const quint32 offset = le(tiff, e + 8, 4);
            if (offset % 2 || offset + size > quint32(tiff.size()))
                return false;
            value = tiff.mid(offset, size);
        }
        if (type == 2) {
            if (value.isEmpty() || value.back() != '\0')
                return false;
            value.chop(1);
            for (char c : value)
                if (quint8(c) < 0x20 || quint8(c) > 0x7e)
                    return false;
        }
        // Only the first IFD is read with `exif` set. In the Exif IFD this tag would be listed
        // like any other, so the reading never goes deeper than two levels.
        if (tag == 0x8769 && exif)
            *exif = le(value, 0, 4);
        else
            tags.insert(tagName(tag), value);
    }
    // The link to a further IFD must be zero: a block with a second one in the chain, as for a
    // thumbnail, counts as invalid.
    return le(tiff, at + 2 + count * 12, 4) == 0;
}

} // namespace

QMap<QString, QByteArray> exifTags(const QByteArray &jpeg)
{
    QMap<QString, QByteArray> tags;
    for (const Segment &s : segments(jpeg)) {
        // The size is given because the literal holds zeros, at which startsWith would otherwise
        // stop comparing. Other APP1 segments are passed over.
        if (s.marker != 0xE1 || !s.data.startsWith(QByteArray("Exif\0\0", 6)))
            continue;
        const QByteArray tiff = s.data.mid(6);
        quint32 exif = 0;
        // The size is tested first, so that the header reads stay in bounds. Tags read before a
        // rule was broken stay in the map beside "error".
        if (tiff.size() < 8 || !tiff.startsWith("II") || le(tiff, 2, 2) != 42
            || !readIfd(tiff, le(tiff, 4, 4), tags, &exif) || (exif && !readIfd(tiff, exif, tags, nullptr)))
            tags.insert(QStringLiteral("error"), "not a valid TIFF structure");
    }
    return tags;
}

QList<QByteArray> pngChunkTypes(const QByteArray &png)
{
    QList<QByteArray> types;
    // Chunks start after the 8-byte signature, and each has 12 bytes besides its data: length,
    // type and CRC. An IHDR of 13 bytes at 8 puts the next chunk at 8 + 12 + 13 = 33. The CRC is
    // not checked.
    for (qsizetype at = 8; at + 12 <= png.size(); at += 12 + be(png, at, 4))
        types << png.mid(at + 4, 4);
    return types;
}

namespace {

// Calls `each` with the type and the data of one chunk after another, in file order. A return
// inside the callback skips just that chunk.
template <typename Each>
void forEachChunk(const QByteArray &png, Each each)
{
    for (qsizetype at = 8; at + 12 <= png.size(); at += 12 + be(png, at, 4))
        each(png.mid(at + 4, 4), png.mid(at + 8, be(png, at, 4)));
}

} // namespace

// When a keyword occurs twice, the later chunk's text replaces the earlier one's. A compressed
// iTXt chunk is left out.
QMap<QString, QString> pngTexts(const QByteArray &png)
{
    QMap<QString, QString> texts;
    forEachChunk(png, [&](const QByteArray &type, const QByteArray &data) {
        const qsizetype zero = data.indexOf('\0');
        if (zero < 0)
            return;
        const QString key = QString::fromLatin1(data.left(zero));
        if (type == "tEXt") {
            texts.insert(key, QString::fromLatin1(data.mid(zero + 1)));
        } else if (type == "iTXt" && data.size() > zero + 2 && data[zero + 1] == '\0') {
            // Uncompressed: then the language tag and the translated keyword, each ending in zero.
            const qsizetype language = data.indexOf('\0', zero + 3);
            // With "Source" as keyword, its zero is at 6, the compression flag at 7 and the method
            // at 8, so the language tag starts at 9. If that and the translated keyword are empty,
            // their zeros are at 9 and 10 and the text starts at 11.
            const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
            if (translated >= 0)
                texts.insert(key, QString::fromUtf8(data.mid(translated + 1)));
        }
    });
    return texts;
}

// The result is still compressed: a PNG's IDAT chunks together hold one zlib stream, which may be
// cut anywhere, so they have to be joined before inflating.
QByteArray pngImageData(const QByteArray &png)
{
    QByteArray all;
    forEachChunk(png, [&](const QByteArray &type, const QByteArray &data) {
        if (type == "IDAT")
            all += data;
    });
    return all;
}

QByteArray withoutApp1(const QByteArray &jpeg)
{
    QByteArray rest = jpeg;
    const QList<Segment> found = segments(jpeg);
    // From the last segment to the first, so that a removal does not shift the offsets still to be
    // used. The 4 bytes are the marker and the length.
    for (auto s = found.crbegin(); s != found.crend(); ++s)
        if (s->marker == 0xE1)
            rest.remove(s->at, 4 + s->data.size());
    return rest;
}

QList<qsizetype> app1Offsets(const QByteArray &jpeg)
{
    QList<qsizetype> offsets;
    for (const Segment &s : segments(jpeg))
        if (s.marker == 0xE1)
            offsets << s.at;
    return offsets;
}

QMap<QString, QString> ownMetadata(const QByteArray &file)
{
    QMap<QString, QString> read;
    // Anything without the PNG signature's start is read as a JPEG.
    if (file.startsWith("\x89PNG")) {
        const QMap<QString, QString> texts = pngTexts(file);
        const auto put = [&](const char *key, const char *keyword) {
            if (texts.contains(QLatin1String(keyword)))
                read.insert(QLatin1String(key), texts.value(QLatin1String(keyword)));
        };
        put("time", "Creation Time");
        put("software", "Software");
        put("model", "Source");
        return read;
    }
    const QMap<QString, QByteArray> tags = exifTags(file);
    if (tags.contains(QStringLiteral("error")))
        read.insert(QStringLiteral("error"), QString::fromLatin1(tags.value(QStringLiteral("error"))));
    if (tags.contains(QStringLiteral("DateTimeOriginal"))) {
        // "YYYY:MM:DD HH:MM:SS" and its offset: the offset counts only from Exif 2.31 on.
        QString time = QString::fromLatin1(tags.value(QStringLiteral("DateTimeOriginal")));
        // Each replacement swaps one character for one, so the later positions stay right:
        // "2024:05:06 07:08:09" becomes "2024-05-06T07:08:09".
        time.replace(4, 1, QLatin1Char('-')).replace(7, 1, QLatin1Char('-')).replace(10, 1, QLatin1Char('T'));
        // Compared byte by byte, which orders four-digit versions properly: "0230" leaves the
        // offset out, "0231" adds it. A missing version is empty and sorts below both.
        if (tags.value(QStringLiteral("ExifVersion")) >= "0231")
            time += QString::fromLatin1(tags.value(QStringLiteral("OffsetTimeOriginal")));
        read.insert(QStringLiteral("time"), time);
    }
    if (tags.contains(QStringLiteral("Software")))
        read.insert(QStringLiteral("software"), QString::fromLatin1(tags.value(QStringLiteral("Software"))));
    if (tags.contains(QStringLiteral("Model")))
        read.insert(QStringLiteral("model"), QString::fromLatin1(tags.value(QStringLiteral("Model"))));
    return read;
}
