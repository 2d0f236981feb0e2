/*
 * Reduces a picture for the preview in one or two passes. scaled decides whether a coarse first
 * pass pays off; reduced does that pass by reading source pixels at the columns and rows that
 * samples picks. No state is kept, and the source picture is only read.
 */
#include "app/previewscaler.h"

#include <cstdint>
#include <vector>

namespace PreviewScaler {

namespace {

// The two samples of each cell along one side: at a quarter and three quarters of it.
std::vector<int> samples(int from, int to)
{
    // Reducing 100 to 10 gives 2 and 7 for the first cell and 92 and 97 for the last. When both
    // sizes are equal, the two samples fall on the same pixel. The product is taken in 64 bits
    // because 4 * 20000 * 40000 already exceeds an int.
    std::vector<int> at(std::size_t(to) * 2);
    for (int i = 0; i < to; ++i)
        for (int k = 0; k < 2; ++k)
            at[std::size_t(2 * i + k)] = int(std::min<std::int64_t>(from - 1, (std::int64_t(4 * i + 1 + 2 * k) * from) / (4 * std::int64_t(to))));
    return at;
}

} // namespace

QImage reduced(const QImage &picture, const QSize &size)
{
    const QImage::Format format = picture.format();
    const bool words = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    // The loop below reads only 32-bit words and three-byte pixels. Other formats, such as indexed
    // ones, go through Qt's fast scaling and are converted only once small.
    if (!words && format != QImage::Format_BGR888 && format != QImage::Format_RGB888)
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    const std::vector<int> xs = samples(picture.width(), size.width());
    const std::vector<int> ys = samples(picture.height(), size.height());
    // Byte offsets of red and blue in a three-byte pixel.
    const int red = format == QImage::Format_BGR888 ? 2 : 0, blue = 2 - red;
    QImage out(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // constScanLine respects the padding at the end of rows and, unlike scanLine, never
        // detaches a shared picture into a full copy.
        const uchar *rows[2] = {picture.constScanLine(ys[std::size_t(2 * y)]), picture.constScanLine(ys[std::size_t(2 * y + 1)])};
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            unsigned r = 0, g = 0, b = 0;
            for (const uchar *row : rows) {
                for (int k = 0; k < 2; ++k) {
                    const int sx = xs[std::size_t(2 * x + k)];
                    if (words) {
                        const QRgb p = reinterpret_cast<const QRgb *>(row)[sx];
                        r += unsigned(qRed(p));
                        g += unsigned(qGreen(p));
                        b += unsigned(qBlue(p));
                    } else {
                        const uchar *p = row + 3 * std::size_t(sx);
                        r += p[red];
                        g += p[1];
                        b += p[blue];
                    }
                }
            }
            // Adding 2 rounds to nearest: 10, 10, 11 and 12 sum to 43 and give 11, where plain
            // division would give 10. The largest sum, 1020, still gives 255.
            line[x] = qRgb(int((r + 2) / 4), int((g + 2) / 4), int((b + 2) / 4));
        }
    }
    return out;
}

QImage scaled(const QImage &picture, const QSize &shown)
{
    // Each side is limited on its own, so the first pass never enlarges: 4000 x 10 shown at 400 x
    // 8 goes through 800 x 10.
    const QSize middle(std::min(picture.width(), 2 * shown.width()), std::min(picture.height(), 2 * shown.height()));
    // Not much larger than shown: Qt's smooth scaling alone costs little.
    if (middle == picture.size())
        return picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return reduced(picture, middle).scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace PreviewScaler
