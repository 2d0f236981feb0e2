// The preview of a 4000 x 3000 screen, 24- and 32-bit, photo-like: the time the window
// spends showing it (cpu, in this process) and the memory it takes on the way, against
// Qt's own smooth scaling of the whole screen. Usage: kestrix-bench-preview [RUNS]
#include "app/previewimage.h"
#include "bench/benchreport.h"
#include "bench/screens.h"

#include <QApplication>

#include <string>

int main(int argc, char **argv)
{
    // Set whatever the environment says, and before QApplication reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    std::printf("the preview of a 4000x3000 photo-like screen, in one process, against Qt's smooth scaling of the\n"
                "whole screen, %d interleaved pairs of cpu time (min/median/max):\n", runs);
    for (const auto layout : {RgbImage::Layout::Bgr, RgbImage::Layout::Words}) {
        const bool bgr = layout == RgbImage::Layout::Bgr;
        const std::string name = bgr ? "4000x3000, 24-bit" : "4000x3000, 32-bit";
        const RgbImage screen = Screens::photo(4000, 3000, layout);
        // Borrows the screen's pixels, so screen has to stay alive and unmoved for as long as
        // picture is used.
        const QImage picture(static_cast<const uchar *>(screen.rowBytes(0)), screen.width, screen.height,
                             qsizetype(screen.stride()), bgr ? QImage::Format_BGR888 : QImage::Format_RGB32);
        PreviewImage preview;
        preview.resize(240, 160);
        // Qt scales to the size the preview itself reports for this picture, so both sides aim at
        // the same result; IgnoreAspectRatio below makes scaled() take it exactly.
        const QSize shown = PreviewImage::shownSize(picture.size(), preview.size());
        std::vector<double> ours, qt, memory, qtMemory;
        for (int i = 0; i < runs; ++i) {
            for (int side = 0; side < 2; ++side) {
                // The order flips each round: with 15 runs, ours goes first in 8 and Qt in 7.
                const bool oursNow = (side == 0) == (i % 2 == 0);
                // Clears the last picture before the memory and the clock are read, so neither
                // side is charged for it.
                preview.setPicture(QImage());
                const long before = Bench::statusKiB("VmRSS:");
                // The peak restarts for each side; otherwise the larger of the two would hide the
                // smaller in later rounds.
                Bench::resetPeak();
                const double t = Bench::cpuMs();
                if (oursNow)
                    preview.setPicture(picture);
                else
                    preview.setPixmap(QPixmap::fromImage(picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
                (oursNow ? ours : qt).push_back(Bench::cpuMs() - t);
                (oursNow ? memory : qtMemory).push_back(double(Bench::statusKiB("VmHWM:") - before) / 1024.0);
            }
        }
        // Only our own median decides: 12 ms against Qt's 60 shows 0.20x and passes, while 16 ms
        // fails whatever Qt takes.
        const double ms = Bench::median(ours);
        Bench::check("preview", name + ", cpu", Bench::spread(ours), "Qt " + Bench::spread(qt),
                     Bench::format("%.2fx", ms / Bench::median(qt)), "<= 15 ms", ms <= 15);
        // Qt's memory is likewise shown but not judged. The figure is the rise above the resident
        // size read just before, so the screen itself is not in it.
        const double mib = Bench::median(memory);
        Bench::check("preview", name + ", peak memory on the way", Bench::spread(memory, "MiB"),
                     "Qt " + Bench::spread(qtMemory, "MiB"), "-", "<= +10 MiB",
                     mib <= 10);
    }
    return Bench::finish();
}
