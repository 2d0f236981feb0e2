// kestrix-bmp2jpg IN.bmp OUT.jpg: the bitmap-to-JPEG path of a capture, alone.
#include "bitmapreader.h"
#include "jpegencoder.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.bmp OUT.jpg\n", argv[0]);
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (!in)
        return 1;
    std::fseek(in, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(std::size_t(std::max(0L, std::ftell(in))));
    std::fseek(in, 0, SEEK_SET);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);

    const auto image = BitmapReader::decode(bytes.data(), bytes.size());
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
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
