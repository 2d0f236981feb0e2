// In one process: Kestrix's PNG of a 4000 x 3000 screen, photo-like and flat UI-like,
// against a fast libpng encode of the same pixels (zlib level 1, the Sub filter on every
// row), in interleaved pairs of cpu time; the files' sizes; and the memory a capture's PNG
// takes beyond the screen, its file streamed to disk and counted. Usage: kestrix-bench-png [PAIRS]
#include "bench/benchreport.h"
#include "bench/screens.h"
#include "capture/saving/pngencoder.h"
#include "capture/saving/screenshotsaver.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <png.h>

#include <string>
#include <vector>

namespace {

// The QImage borrows the pixels without copying them, so the RgbImage must outlive it. The stride
// is passed because QImage would otherwise assume its own row alignment.
QImage pictureOf(const RgbImage &image)
{
    return QImage(static_cast<const uchar *>(image.rowBytes(0)), image.width, image.height, qsizetype(image.stride()),
                  image.layout == RgbImage::Layout::Bgr ? QImage::Format_BGR888 : QImage::Format_RGB32);
}

// libpng calls this with each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t length)
{
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

std::size_t fastLibpng(const RgbImage &image)
{
    std::vector<std::uint8_t> bytes;
    // Room for the raw rows and an eighth more, so that growing the vector does not add copies to
    // the timed work: 3,000 rows of 12,000 bytes reserve 40,500,000.
    bytes.reserve(image.stride() * std::size_t(image.height) * 9 / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, append, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    // The filler and BGR settings come after this call: png_set_filler looks at the colour type,
    // which libpng takes over from info only here.
    png_write_info(png, info);
    if (image.layout == RgbImage::Layout::Words)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // little-endian words: B, G, R, X
    png_set_bgr(png);
    // libpng copies each row into its own buffer before dropping the filler and swapping the
    // channels, so the const_cast does not lead to a changed screen.
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.rowBytes(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    std::printf("in one process, a 4000x3000 screen to PNG bytes: Kestrix against libpng at zlib level 1 with the Sub\n"
                "filter, %d interleaved pairs of cpu time (min/median/max):\n", pairs);
    struct Screen
    {
        std::string name;
        RgbImage image;
    };
    std::vector<Screen> screens;
    screens.push_back({"photo-like, 24-bit", Screens::photo(4000, 3000, RgbImage::Layout::Bgr)});
    screens.push_back({"flat UI-like, 24-bit", Screens::flat(4000, 3000, RgbImage::Layout::Bgr)});
    screens.push_back({"photo-like, 32-bit", Screens::photo(4000, 3000, RgbImage::Layout::Words)});
    for (const Screen &screen : screens) {
        const QImage picture = pictureOf(screen.image);
        std::vector<double> ours, theirs;
        std::size_t ourBytes = 0, theirBytes = 0;
        for (int p = 0; p < pairs; ++p) {
            for (int side = 0; side < 2; ++side) {
                const bool oursNow = (side == 0) == (p % 2 == 0);
                const double t = Bench::cpuMs();
                if (oursNow)
                    ourBytes = PngEncoder::encode(picture).bytes.size();
                else
                    theirBytes = fastLibpng(screen.image);
                (oursNow ? ours : theirs).push_back(Bench::cpuMs() - t);
            }
        }
        if (!ourBytes)
            return 2;
        Bench::ratioTarget("PNG", screen.name + ", cpu", ours, theirs, 1.5);
        const double sizeRatio = double(ourBytes) / double(theirBytes);
        Bench::check("PNG", screen.name + ", size", Bench::format("%.2f MB", double(ourBytes) / 1e6),
                     Bench::format("%.2f MB", double(theirBytes) / 1e6), Bench::format("%.2fx", sizeRatio), "<= 1.15x",
                     sizeRatio <= 1.15);
        // What a capture does: the file streamed into its part file and named. Its memory
        // counts: beyond the screen's pixels, nothing of the size of a screen or of its file.
        QTemporaryDir folder;
        if (!folder.isValid())
            return 2;
        const auto streamed = [&](ByteSink &sink, QString &error) { return PngEncoder::encode(picture, sink, {}, error); };
        const long before = Bench::statusKiB("VmRSS:");
        Bench::resetPeak();
        const QString path = ScreenshotSaver::save(folder.path(), "kxshot", 1, {{".png", {}, streamed}}).path;
        const double over = double(Bench::statusKiB("VmHWM:") - before) / 1024.0;
        const double pixels = double(screen.image.stride()) * screen.image.height / 1048576.0;
        const double file = double(QFileInfo(path).size()) / 1048576.0;
        Bench::check("PNG", screen.name + ", capture's memory beyond the screen, file included",
                     Bench::format("%+.1f MiB", over), Bench::format("pixels %.1f MiB", pixels) + Bench::format(", file %.1f MiB", file), "-",
                     "< 4 MiB", over < 4);
        // No target: the same encoding into memory, as a capture held it before.
        const long beforeInMemory = Bench::statusKiB("VmRSS:");
        Bench::resetPeak();
        const std::size_t bytes = PngEncoder::encode(picture).bytes.size();
        std::printf("  %s, encoded into memory instead: %+.1f MiB for a file of %.1f MiB\n", screen.name.c_str(),
                    double(Bench::statusKiB("VmHWM:") - beforeInMemory) / 1024.0, double(bytes) / 1048576.0);
    }
    return Bench::finish();
}
