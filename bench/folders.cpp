// Entering a folder of n subfolders and stepping back up, against a bare sorted
// listing of the same folder, for n from 2,000 to 20,000.
#include "app/directorylistbox.h"
#include "bench/benchreport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Wall-clock time of one call of f, from nanoseconds to milliseconds: 1,500,000 ns gives 1.5.
double msOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // A platform already set in the environment is kept. This has to come before QApplication is
    // constructed, as that is when the platform plugin is chosen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Removes the whole tree when main returns. The growth pairs after the loop enter the folders
    // made inside it, so root has to outlive both.
    QTemporaryDir root;
    const int sizes[] = {2000, 5000, 10000, 20000};
    std::printf("entering a folder of n subfolders and back up, against a bare sorted listing, 7 interleaved pairs:\n");
    for (int n : sizes) {
        const QString parent = root.filePath(QString::number(n));
        const QString big = parent + "/big";
        QDir().mkpath(big);
        // 7919 shares no factor with these sizes, so the product modulo n takes each value from 0
        // to n - 1 once, out of order: for n = 2000 it gives 0, 1919, 1838. Padding to six digits
        // makes name order the same as number order.
        for (int i = 0; i < n; ++i)
            QDir().mkdir(big + QStringLiteral("/folder %1").arg((i * 7919) % n, 6, 10, QChar('0')));

        DirectoryListBox list;
        list.resize(145, 137);
        list.show();
        // Each timed round starts and ends in the parent, so this first visit stays outside the
        // clock.
        list.setDirectory(parent);
        std::vector<double> bare, ours;
        auto listing = [&] {
            bare.push_back(msOf([&] {
                const QStringList l = QDir(big).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
                // A listing that comes up short ends the run instead of passing for a fast one.
                if (l.size() != n)
                    std::abort();
            }));
        };
        auto enterAndBack = [&] {
            ours.push_back(msOf([&] {
                list.setDirectory(big);
                // Events the change has queued are handled inside the timed span, so put-off work
                // counts too.
                QCoreApplication::processEvents();
                list.setDirectory(parent);
                QCoreApplication::processEvents();
            }));
        };
        for (int i = 0; i < 7; ++i) {
            // The side that goes first alternates, so that caches warmed by one do not favour the
            // other throughout.
            if (i % 2 == 0) {
                enterAndBack();
                listing();
            } else {
                listing();
                enterAndBack();
            }
        }
        Bench::ratioTarget("folders", std::to_string(n) + " folders", ours, bare, 2.0);
    }
    // The growth from the smallest folder to the largest in pairs of its own: two medians
    // of a few milliseconds taken minutes apart say little.
    DirectoryListBox list;
    list.resize(145, 137);
    list.show();
    const auto enterAndBack = [&](const QString &parent) {
        return msOf([&] {
            list.setDirectory(parent + "/big");
            QCoreApplication::processEvents();
            list.setDirectory(parent);
            QCoreApplication::processEvents();
        });
    };
    // The indexes 0 and 3, like the 2,000 and 20,000 in the limit below, follow the sizes array:
    // change them together.
    const QString smallest = root.filePath(QString::number(sizes[0])), largest = root.filePath(QString::number(sizes[3]));
    std::vector<double> small, large, ratios;
    for (int i = 0; i < 15; ++i) {
        if (i % 2 == 0) {
            small.push_back(enterAndBack(smallest));
            large.push_back(enterAndBack(largest));
        } else {
            large.push_back(enterAndBack(largest));
            small.push_back(enterAndBack(smallest));
        }
        // Both values come from this round, whichever was taken first.
        ratios.push_back(large.back() / small.back());
    }
    // n log n from 2,000 to 20,000 is a factor of 10 * log(20000)/log(2000) = 13.0.
    const double nlogn = (20000 * std::log(20000.0)) / (2000 * std::log(2000.0));
    // The median of the pairs' ratios, which need not equal the ratio of the two medians.
    const double growth = Bench::median(ratios);
    Bench::check("folders", "growth 2,000 to 20,000, 15 pairs", Bench::spread(large), Bench::spread(small),
                 Bench::format("%.1fx", growth), Bench::format("<= %.1fx", nlogn), growth <= nlogn);
    return Bench::finish();
}
