// kestrix-bmp2jpg IN.bmp OUT.jpg: the bitmap-to-JPEG path of a capture, alone.
#include "capture/image/bitmapreader.h"
#include "capture/image/jpegencoder.h"
#include "capture/image/mappedfile.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.bmp OUT.jpg\n", argv[0]);
        return 2;
    }
    // Lives outside the block so that the mapped file is destroyed before encoding begins, while
    // the decoded pixels remain.
    std::optional<RgbImage> image;
    {
        MappedFile in(argv[1]);
        if (!in.isOpen())
            return 1;
        image = BitmapReader::decode(in.data(), in.size(), [&in](std::size_t end) { in.release(end); });
    }
    if (!image) {
        std::fprintf(stderr, "Bitmap image is not valid\n");
        return 1;
    }
    const JpegEncoder::Result jpeg = JpegEncoder::encode(*image);
    if (jpeg.bytes.empty()) {
        std::fprintf(stderr, "%s\n", jpeg.error.c_str());
        return 1;
    }
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    const bool ok = std::fwrite(jpeg.bytes.data(), 1, jpeg.bytes.size(), out) == jpeg.bytes.size();
    // fclose() stands first so that it runs even after a short write. Its own result counts too,
    // since buffered bytes may fail to reach the disk only at that point.
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
