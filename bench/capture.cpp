// A whole capture, click to saved file, against the simulated handheld run alone,
// and the peak memory of a capture above the idle window. With --output: the same
// capture from a loader that prints 50 MB and 500 MB first, against a quiet one.
#include "FormMain.h"
#include "reports.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak and current resident memory of this process, in KiB.
long statusKiB(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}


// One capture through the window; its time in ms, or a negative number when it failed.
double timedCapture(TForm_Main &form, const QString &folder)
{
    const auto before = QDir(folder).entryList({"kxshot*.jpg"}, QDir::Files).size();
    QSignalSpy ended(&form, &TForm_Main::captureEnded);
    QElapsedTimer t;
    t.start();
    form.ButtonSnap->click();
    if (!ended.count() && !ended.wait(120000))
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return QDir(folder).entryList({"kxshot*.jpg"}, QDir::Files).size() == before + 1 ? ms : -1;
}

int wholeCapture(TForm_Main &form, const QString &folder, int runs, long idleRss)
{
    resetPeak();
    std::vector<double> capture, alone;
    for (int i = 0; i < runs; ++i) {
        const double ms = timedCapture(form, folder);
        if (ms < 0)
            return 1;
        capture.push_back(ms);
        if (i == 0) {
            // Peak of the first capture, against the idle window before it.
            const long peak = statusKiB("VmHWM:");
            std::printf("memory: idle window %ld KiB, peak during a 640x480 capture %ld KiB, difference %.1f MB (target 20 MB)\n",
                        idleRss, peak, double(peak - idleRss) / 1024.0);
        }

        QProcess sim;
        QElapsedTimer t;
        t.start();
        sim.start(KESTRIX_SIMHANDHELD, {"-u", "screenshot", QDir(folder).filePath("alone.bmp")});
        sim.waitForFinished(30000);
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double c = median(capture), a = median(alone), own = c - a;
    std::printf("capture, click to saved file: %.2f ms (median of %d)\n", c, runs);
    std::printf("simulated handheld alone:     %.2f ms\n", a);
    std::printf("capture's own cost:           %.2f ms = %.0f%% of the handheld's run (target: under 25%% or under 15 ms)\n",
                own, 100.0 * own / a);
    return 0;
}

// A loader that prints a flood of text before the bitmap, against the same capture of a
// loader that prints nothing, alternating in one run.
int chattyLoader(TForm_Main &form, const QString &folder, int runs, long idleRss)
{
    struct Kind
    {
        const char *name;
        const char *mode;
        const char *bytes;
        int runs;
        std::vector<double> ms;
        long peakKiB = 0;
        long firstPeakKiB = 0;
    };
    std::vector<Kind> kinds{{"quiet loader", "silent", "0", runs, {}},
                            {"50 MB of output", "flood", "50000000", runs, {}},
                            {"500 MB of output", "flood", "500000000", std::max(1, runs / 3), {}}};
    for (int i = 0; i < runs; ++i) {
        for (Kind &k : kinds) {
            if (i >= k.runs)
                continue;
            qputenv("KXSIM_MODE", k.mode);
            qputenv("KXSIM_FLOOD_BYTES", k.bytes);
            resetPeak();
            const double ms = timedCapture(form, folder);
            if (ms < 0) {
                std::printf("%s: the capture failed\n", k.name);
                return 1;
            }
            k.ms.push_back(ms);
            k.peakKiB = std::max(k.peakKiB, statusKiB("VmHWM:"));
            if (i == 0)
                k.firstPeakKiB = k.peakKiB;
        }
    }
    qunsetenv("KXSIM_MODE");
    qunsetenv("KXSIM_FLOOD_BYTES");
    std::printf("a 640x480 capture, click to saved file, and the window's peak memory over idle (%ld KiB):\n", idleRss);
    const double quiet = median(kinds[0].ms);
    for (const Kind &k : kinds) {
        const double m = median(k.ms);
        std::printf("  %-17s %8.1f ms (median of %zu), %+7.1f ms against the quiet one, peak memory +%.1f MB"
                    " (its first run +%.1f MB)\n",
                    k.name, m, k.ms.size(), m - quiet, double(k.peakKiB - idleRss) / 1024.0,
                    double(k.firstPeakKiB - idleRss) / 1024.0);
    }
    std::printf("targets: at most 500 ms more than the quiet loader for 50 MB; at most +40 MB of memory, "
                "not growing with the output\n");
    // What stays: the newest megabyte of output in Memo1, and heap the allocator keeps.
    std::printf("window memory after the runs: +%.1f MB over idle\n", double(statusKiB("VmRSS:") - idleRss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("KXSIM_WIDTH", "640");
    qputenv("KXSIM_HEIGHT", "480");
    QDir::setCurrent(home.path());
    QApplication app(argc, argv);
    const bool output = argc > 1 && qstrcmp(argv[1], "--output") == 0;
    const char *count = argc > (output ? 2 : 1) ? argv[output ? 2 : 1] : nullptr;
    const int runs = count ? std::max(3, atoi(count)) : (output ? 5 : 30);

    // A failure is printed, not shown in a box nobody can close.
    Reports::setHook([](const Reports::Report &report) { std::printf("report: %s\n", qPrintable(report.text)); });
    LoaderRun::setProgramSource(QStringLiteral(KESTRIX_SIMHANDHELD));
    TForm_Main form;
    form.show();
    QTest::qWait(50);
    const long idleRss = statusKiB("VmRSS:");
    return output ? chattyLoader(form, home.path(), runs, idleRss) : wholeCapture(form, home.path(), runs, idleRss);
}
