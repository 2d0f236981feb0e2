#include "capture/saving/pngencoder.h"

#include <QImage>

#include <png.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <new>

namespace PngEncoder {

namespace {

struct Sink
{
    ByteSink *bytes;
    bool stopped = false;
};

void append(png_structp png, png_bytep data, png_size_t length)
{
    auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
    if (!sink->bytes->write(data, length)) {
        sink->stopped = true;
        png_error(png, "the file could not be written");
    }
}

void flush(png_structp) {}

void raise(png_structp png, png_const_charp message)
{
    auto *text = static_cast<QString *>(png_get_error_ptr(png));
    *text = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void warn(png_structp, png_const_charp) {}

// The text chunks of the metadata. Their texts must outlive the png_text array.
struct Texts
{
    std::array<QByteArray, 3> keys, values;
    std::array<png_text, 3> chunks{};
    int count = 0;

    void add(const char *key, const QString &text)
    {
        if (text.isEmpty())
            return;
        keys[count] = key;
        values[count] = text.toUtf8();
        png_text &chunk = chunks[count];
        // tEXt is Latin-1: anything beyond ASCII goes as UTF-8 in an iTXt chunk.
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = keys[count].data();
        chunk.text = values[count].data();
        chunk.text_length = ascii ? std::size_t(values[count].size()) : 0;
        chunk.itxt_length = ascii ? 0 : std::size_t(values[count].size());
        ++count;
    }
};

// The rows as the picture holds them: libpng drops a word's fourth byte and reorders the
// colours itself. No C++ object with a destructor lives across the setjmp.
bool write(png_structp png, png_infop info, const QImage &picture, bool words, Texts &texts)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, CompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    if (texts.count > 0)
        png_set_text(png, info, texts.chunks.data(), texts.count);
    png_write_info(png, info);
    if (words) {
        // 0xffRRGGBB in the machine's order.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            png_set_filler(png, 0, PNG_FILLER_AFTER);
            png_set_bgr(png);
        } else {
            png_set_filler(png, 0, PNG_FILLER_BEFORE);
        }
    } else if (picture.format() == QImage::Format_BGR888) {
        png_set_bgr(png);
    }
    for (int y = 0; y < picture.height(); ++y)
        png_write_row(png, picture.constScanLine(y));
    png_write_end(png, info);
    return true;
}

} // namespace

bool encode(const QImage &picture, ByteSink &bytes, const ScreenshotMetadata &metadata, QString &error)
{
    if (picture.isNull()) {
        error = QStringLiteral("Bitmap image is not valid");
        return false;
    }
    // A screen comes as words or as three bytes a pixel; anything else is converted.
    const QImage::Format format = picture.format();
    const bool asIs = format == QImage::Format_RGB32 || format == QImage::Format_BGR888 || format == QImage::Format_RGB888;
    const QImage source = asIs ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const bool words = source.format() == QImage::Format_RGB32;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, raise, warn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = QStringLiteral("out of memory");
        return false;
    }
    Texts texts;
    if (!metadata.isEmpty()) {
        texts.add("Creation Time", metadata.isoTime());
        texts.add("Software", ScreenshotMetadata::software());
        texts.add("Source", metadata.cleanModel());
    }
    Sink sink{&bytes};
    png_set_write_fn(png, &sink, append, flush);
    const bool written = write(png, info, source, words, texts);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        if (sink.stopped)
            error.clear();
        else if (error.isEmpty())
            error = QStringLiteral("PNG encoding failed");
        return false;
    }
    return true;
}

Result encode(const QImage &picture, const ScreenshotMetadata &metadata)
{
    Result result;
    MemorySink sink;
    try {
        // Room for the worst case at once, so the bytes are never moved as they grow: the
        // pages a smaller file leaves untouched are never made resident.
        const std::size_t raw = (std::size_t(picture.width()) * 3 + 1) * std::size_t(picture.height());
        sink.bytes.reserve(raw + raw / 64 + 4096);
    } catch (const std::bad_alloc &) {
    }
    if (!encode(picture, sink, metadata, result.error)) {
        if (sink.outOfMemory)
            result.error = QStringLiteral("out of memory");
        return result;
    }
    result.bytes = std::move(sink.bytes);
    return result;
}

} // namespace PngEncoder
