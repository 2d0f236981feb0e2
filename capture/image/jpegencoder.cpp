/*
 * Compresses a picture to JPEG row by row through libjpeg and hands the coded bytes to a sink in
 * 64 KB pieces. The sink version of encode checks the Exif size, then lets encodeRaw drive
 * libjpeg, which calls back into the buffer functions as it produces output. A libjpeg error or a
 * sink that returns false leaves by longjmp to encodeRaw, which frees the compressor and reports
 * false. The in-memory version runs the same path over a MemorySink.
 */
#include "capture/image/jpegencoder.h"

#include "capture/image/exifblock.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: it reads 24- and 32-bit pixels as they are"
#endif

namespace {

struct ErrorManager
{
    // Must stay first: libjpeg holds a pointer to this member, and the handlers cast it back to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's own handler calls exit(); this one returns to encodeRaw instead.
void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// The coded bytes go to the sink a buffer at a time.
struct SinkDestination
{
    static constexpr std::size_t Size = 65536;
    // First for the same reason: the callbacks cast cinfo->dest back to SinkDestination.
    jpeg_destination_mgr pub;
    ByteSink *sink;
    JOCTET buffer[Size];
};

void stopForSink(j_compress_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // An empty message tells the caller that the sink, not libjpeg, ended the encoding.
    err->message[0] = '\0';
    std::longjmp(err->jump, 1);
}

void startBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<SinkDestination *>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = SinkDestination::Size;
}

boolean emptyBuffer(j_compress_ptr cinfo)
{
    // libjpeg asks for the whole buffer to go, whatever free_in_buffer says.
    auto *dest = reinterpret_cast<SinkDestination *>(cinfo->dest);
    if (!dest->sink->write(dest->buffer, SinkDestination::Size))
        stopForSink(cinfo);
    startBuffer(cinfo);
    return TRUE;
}

void endBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<SinkDestination *>(cinfo->dest);
    // The last piece is usually partial: with 65000 bytes still free, 536 are written.
    const std::size_t used = SinkDestination::Size - dest->pub.free_in_buffer;
    if (used > 0 && !dest->sink->write(dest->buffer, used))
        stopForSink(cinfo);
}

// C-style on purpose: no C++ object with a destructor lives across setjmp.
bool encodeRaw(const RgbImage *image, const std::uint8_t *exif, unsigned int exifSize, SinkDestination *dest,
               char *message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.message[0] = '\0';

    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        // Copied out because err dies with this frame.
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }

    jpeg_create_compress(&cinfo);
    dest->pub.init_destination = startBuffer;
    dest->pub.empty_output_buffer = emptyBuffer;
    dest->pub.term_destination = endBuffer;
    cinfo.dest = &dest->pub;
    cinfo.image_width = JDIMENSION(image->width);
    cinfo.image_height = JDIMENSION(image->height);
    // The image's rows as they are in memory.
    if (image->layout == RgbImage::Layout::Bgr) {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
    } else {
        cinfo.input_components = 4;
        // The word 0xffRRGGBB lies in memory as B, G, R, ff on a little-endian machine and as ff,
        // R, G, B on a big-endian one.
        cinfo.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    jpeg_set_defaults(&cinfo);
    // After jpeg_set_defaults, which would reset it.
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, JpegEncoder::Quality, TRUE);

    jpeg_start_compress(&cinfo, TRUE);
    // Markers go between jpeg_start_compress and the first scanline; libjpeg rejects them at any
    // other time.
    if (exifSize > 0)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, exifSize);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->rowBytes(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

namespace JpegEncoder {

bool encode(const RgbImage &image, ByteSink &sink, std::span<const std::uint8_t> exif, std::string &error)
{
    if (exif.size() > ExifBlock::MaxBytes) {
        error = "Exif block too large";
        return false;
    }
    // Owned here, outside encodeRaw, so that a longjmp never skips its destructor.
    auto dest = std::make_unique<SinkDestination>();
    dest->sink = &sink;
    char message[JMSG_LENGTH_MAX];
    if (!encodeRaw(&image, exif.data(), unsigned(exif.size()), dest.get(), message)) {
        error = message;
        return false;
    }
    return true;
}

Result encode(const RgbImage &image, std::span<const std::uint8_t> exif)
{
    Result result;
    MemorySink sink;
    // For 1920 by 1080 without Exif this reserves 65536 + 1555200 bytes. A failed reservation is
    // not an error: the vector then grows as it is written.
    try {
        // Room for the whole file at once, so the bytes are never moved as they grow: the
        // pages a smaller file leaves untouched are never made resident.
        sink.bytes.reserve(SinkDestination::Size + exif.size() + std::size_t(image.width) * 3 * std::size_t(image.height) / 4);
    } catch (const std::bad_alloc &) {
    }
    if (!encode(image, sink, exif, result.error)) {
        // A stopped sink leaves the error empty, so the reason is filled in here.
        if (sink.outOfMemory)
            result.error = "out of memory";
        return result;
    }
    result.bytes = std::move(sink.bytes);
    return result;
}

} // namespace JpegEncoder
