#include "capture/image/jpegencoder.h"

#include "capture/image/exifblock.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: it reads 24- and 32-bit pixels as they are"
#endif

namespace {

struct ErrorManager
{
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

// C-style on purpose: no C++ object with a destructor lives across setjmp.
// On success *out is a malloc'ed buffer of *outSize bytes.
bool encodeRaw(const RgbImage *image, const std::uint8_t *exif, unsigned int exifSize, unsigned char **out,
               unsigned long *outSize, char *message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.message[0] = '\0';
    // Room for the whole file at once: libjpeg's own 4 KiB start would grow it by copying.
    // If it still outgrows this, libjpeg moves to a buffer of its own and this one is ours to free.
    unsigned long capacity = 65536 + exifSize + static_cast<unsigned long>(image->width) * 3 * static_cast<unsigned long>(image->height) / 4;
    unsigned char *initial = static_cast<unsigned char *>(std::malloc(capacity));
    *out = initial;
    *outSize = initial ? capacity : 0;

    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        if (*out != initial)
            std::free(*out);
        std::free(initial);
        *out = nullptr;
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }

    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(image->width);
    cinfo.image_height = JDIMENSION(image->height);
    // The image's rows as they are in memory.
    if (image->layout == RgbImage::Layout::Bgr) {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
    } else {
        cinfo.input_components = 4;
        cinfo.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, JpegEncoder::Quality, TRUE);

    jpeg_start_compress(&cinfo, TRUE);
    if (exifSize > 0)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, exifSize);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->rowBytes(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (*out != initial)
        std::free(initial);
    return true;
}

} // namespace

namespace JpegEncoder {

Result encode(const RgbImage &image, std::span<const std::uint8_t> exif)
{
    Result result;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX];
    if (exif.size() > ExifBlock::MaxBytes) {
        result.error = "Exif block too large";
        return result;
    }
    if (!encodeRaw(&image, exif.data(), unsigned(exif.size()), &buffer, &size, message)) {
        result.error = message;
        return result;
    }
    result.bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return result;
}

} // namespace JpegEncoder
