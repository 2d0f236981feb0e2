// In one process, so that start-up hides nothing: a bitmap file's bytes decoded and
// encoded by Kestrix, against libjpeg compressing the same pixels straight from the
// file's rows, in interleaved pairs of cpu time. Usage: kestrix-bench-encode FILE.bmp...
#include "bench/benchreport.h"
#include "capture/image/bitmapreader.h"
#include "capture/image/jpegencoder.h"

#include <jpeglib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bench::cpuMs;

// Puts the lowest byte first whatever the host's order: 54, 0, 0, 0 reads as 54. The caller makes
// sure that at + 3 is inside the vector.
std::uint32_t le32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
        | std::uint32_t(b[at + 3]) << 24;
}

// libjpeg alone, with Kestrix's settings, reading a bottom-up 24- or 32-bit bitmap's rows
// as they are in the file.
std::vector<std::uint8_t> libjpeg(const std::vector<std::uint8_t> &bmp)
{
    // These are fixed places in the BMP headers: pixel data offset, width, height and bits per
    // pixel. main() turns away files under 54 bytes, so the reads stay within the headers.
    const std::size_t offset = le32(bmp, 10);
    const int width = int(le32(bmp, 18)), height = int(le32(bmp, 22)), bpp = bmp[28];
    // Rows in the file are padded to four bytes: 5 pixels of 24 bits make 120 bits, (120 + 31) /
    // 32 is 4, so a row takes 16 bytes, not 15.
    const std::size_t stride = std::size_t((width * bpp + 31) / 32) * 4;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the output itself and grows it as needed; it is ours to
    // free once copied.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = bpp / 8;
    cinfo.in_color_space = bpp == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    // Needs the input colour space already set, and resets the DCT method and quality, so those
    // two have to follow it.
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, JpegEncoder::Quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The file stores the bottom row first: for 480 rows, scanline 0 is read from stored row
        // 479.
        JSAMPROW row = const_cast<JSAMPROW>(bmp.data() + offset + std::size_t(height - 1 - int(cinfo.next_scanline)) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
}

// A bitmap that cannot be decoded gives no bytes, which main() then reports as different from
// libjpeg's.
std::vector<std::uint8_t> kestrix(const std::vector<std::uint8_t> &bmp)
{
    const auto image = BitmapReader::decode(bmp.data(), bmp.size());
    return image ? JpegEncoder::encode(*image).bytes : std::vector<std::uint8_t>{};
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("in one process, cpu time of a bitmap's bytes to JPEG bytes: Kestrix's decode and encode against\n"
                "libjpeg compressing the file's own rows, interleaved pairs (min/median/max):\n");
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> bmp{std::istreambuf_iterator<char>(file), {}};
        if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
            std::fprintf(stderr, "%s: not a bitmap file\n", argv[i]);
            return 2;
        }
        const std::string name = std::string(argv[i]).substr(std::string(argv[i]).find_last_of('/') + 1);
        // Compared once, before and outside the timed pairs.
        const bool same = kestrix(bmp) == libjpeg(bmp);
        std::vector<double> ours, theirs;
        // About two seconds of work for each side, and at least 7 pairs.
        const double first = cpuMs();
        kestrix(bmp);
        // A first run of 20 ms gives 50 pairs, one of 2 ms is capped at 200 and one of 500 ms is
        // raised to 7. The floor of 0.1 keeps a run too short to measure from dividing by zero.
        const int pairs = std::max(7, std::min(200, int(1000 / std::max(0.1, cpuMs() - first))));
        for (int p = 0; p < pairs; ++p) {
            for (int side = 0; side < 2; ++side) {
                // Kestrix goes first in even pairs and libjpeg in odd ones, so going first favours
                // neither side.
                const bool oursNow = (side == 0) == (p % 2 == 0);
                const double t = cpuMs();
                const auto bytes = oursNow ? kestrix(bmp) : libjpeg(bmp);
                (oursNow ? ours : theirs).push_back(cpuMs() - t);
            }
        }
        Bench::ratioTarget("bitmap to JPEG", name + ", in-process cpu", ours, theirs, 1.1);
        Bench::check("bitmap to JPEG", name + ", in-process bytes", same ? "identical" : "DIFFERENT", "libjpeg", "-",
                     "identical", same);
    }
    return Bench::finish();
}
