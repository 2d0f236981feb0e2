// Entering a folder of n subfolders and stepping back up, against a bare sorted
// listing of the same folder, for n from 2,000 to 20,000.
#include "directorylistbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

template <typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir root;
    const int sizes[] = {2000, 5000, 10000, 20000};
    std::printf("%8s %14s %14s %8s\n", "folders", "listing ms", "enter+up ms", "ratio");
    double first = 0, firstN = 0, last = 0, lastN = 0;
    double worstRatio = 0;
    for (int n : sizes) {
        const QString parent = root.filePath(QString::number(n));
        const QString big = parent + "/big";
        QDir().mkpath(big);
        for (int i = 0; i < n; ++i)
            QDir().mkdir(big + QStringLiteral("/folder %1").arg((i * 7919) % n, 6, 10, QChar('0')));

        const double bare = medianMs(7, [&] {
            const QStringList l = QDir(big).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
            if (l.size() != n)
                std::abort();
        });
        DirectoryListBox list;
        list.resize(145, 137);
        list.show();
        list.setDirectory(parent);
        const double ours = medianMs(7, [&] {
            list.setDirectory(big);
            QCoreApplication::processEvents();
            list.setDirectory(parent);
            QCoreApplication::processEvents();
        });
        const double ratio = ours / bare;
        worstRatio = std::max(worstRatio, ratio);
        std::printf("%8d %14.2f %14.2f %8.2f\n", n, bare, ours, ratio);
        if (first == 0) {
            first = ours;
            firstN = n;
        }
        last = ours;
        lastN = n;
    }
    // n log n from 2,000 to 20,000 is a factor of 10 * log(20000)/log(2000) = 13.0.
    const double nlogn = (lastN * std::log(lastN)) / (firstN * std::log(firstN));
    std::printf("growth 2000 -> 20000: %.1fx (n log n allows %.1fx)\n", last / first, nlogn);
    std::printf("worst ratio to the bare listing: %.2fx (target 2x)\n", worstRatio);
    return 0;
}
