// A whole capture, click to saved file, against the simulated handheld run alone,
// and the peak memory of a capture above the idle window.
#include "FormMain.h"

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
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 30;

    LoaderRun::setProgramSource(QStringLiteral(KESTRIX_SIMHANDHELD));
    TForm_Main form;
    form.show();
    QTest::qWait(50);

    const long idleRss = statusKiB("VmRSS:");
    resetPeak();
    std::vector<double> capture, alone;
    for (int i = 0; i < runs; ++i) {
        QSignalSpy ended(&form, &TForm_Main::captureEnded);
        QElapsedTimer t;
        t.start();
        form.ButtonSnap->click();
        if (!ended.count() && !ended.wait(30000))
            return 1;
        capture.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i == 0) {
            // Peak of the first capture, against the idle window before it.
            const long peak = statusKiB("VmHWM:");
            std::printf("memory: idle window %ld KiB, peak during a 640x480 capture %ld KiB, difference %.1f MB (target 20 MB)\n",
                        idleRss, peak, double(peak - idleRss) / 1024.0);
        }

        QProcess sim;
        t.restart();
        sim.start(KESTRIX_SIMHANDHELD, {"-u", "screenshot", home.filePath("alone.bmp")});
        sim.waitForFinished(30000);
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const int saved = int(QDir(home.path()).entryList({"kxshot*.jpg"}, QDir::Files).size());
    const double c = median(capture), a = median(alone), own = c - a;
    std::printf("capture, click to saved file: %.2f ms (median of %d; %d files saved)\n", c, runs, saved);
    std::printf("simulated handheld alone:     %.2f ms\n", a);
    std::printf("capture's own cost:           %.2f ms = %.0f%% of the handheld's run (target: under 25%% or under 15 ms)\n",
                own, 100.0 * own / a);
    return saved == runs ? 0 : 1;
}
