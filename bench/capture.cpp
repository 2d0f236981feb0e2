// A whole capture, start to saved file, through the capture session a window or any
// other front end drives, against the simulated handheld run alone, and the peak memory
// of a capture above the idle program. With --output: captures whose
// loader prints 0 to 500 MB on standard output or standard error, against the loader
// itself writing the same into a pipe that is read and thrown away.
#include "bench/benchreport.h"
#include "cli/capturecommand.h"
#include "capture/session/capturesession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Bench::resetPeak;
using Bench::statusKiB;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// One capture; its time in ms, or a negative number when it failed.
// What every capture asks for: the fresh store's choices, the counter carried on.
CaptureRequest request;

double timedCapture(CaptureSession &session, const QString &folder)
{
    const auto before = QDir(folder).entryList({"kxshot*.jpg"}, QDir::Files).size();
    QSignalSpy ended(&session, &CaptureSession::finished);
    QElapsedTimer t;
    t.start();
    session.start(request);
    if (!ended.count() && !ended.wait(600000))
        return -1;
    const double ms = msSince(t);
    // The run is deleted later: let that happen before memory is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return QDir(folder).entryList({"kxshot*.jpg"}, QDir::Files).size() == before + 1 ? ms : -1;
}

// The simulated handheld with both its output streams on one pipe that is read and
// thrown away, as fast as it comes; its time in ms.
double loaderIntoPipe(const QString &bitmap)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const QByteArray path = QFile::encodeName(bitmap);
    char *argv[] = {const_cast<char *>(KESTRIX_SIMHANDHELD), const_cast<char *>("-u"),
                    const_cast<char *>("screenshot"), const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KESTRIX_SIMHANDHELD, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    static char buffer[1 << 16];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = msSince(t);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

int wholeCapture(CaptureSession &session, const QString &folder, int runs, long idleRss)
{
    resetPeak();
    std::vector<double> capture, alone;
    for (int i = 0; i < runs; ++i) {
        auto ours = [&] {
            capture.push_back(timedCapture(session, folder));
            return capture.back() >= 0;
        };
        auto anchor = [&] {
            QProcess sim;
            QElapsedTimer t;
            t.start();
            sim.start(KESTRIX_SIMHANDHELD, {"-u", "screenshot", QDir(folder).filePath("alone.bmp")});
            // A loader that hangs or fails would make the capture's own cost look small.
            if (!sim.waitForFinished(30000) || sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0)
                return false;
            alone.push_back(msSince(t));
            return true;
        };
        if (!(i % 2 == 0 ? ours() && anchor() : anchor() && ours()))
            return 2;
    }
    std::printf("a 640x480 capture, start to saved file, against the simulated handheld run alone, %d interleaved pairs;\n"
                "own cost: each capture's time less its pair's loader alone:\n", runs);
    std::vector<double> own;
    for (std::size_t i = 0; i < capture.size(); ++i)
        own.push_back(capture[i] - alone[i]);
    const double a = Bench::median(alone), o = Bench::median(own);
    Bench::check("capture", "capture's own cost", Bench::spread(own), "loader " + Bench::spread(alone),
                 Bench::format("%.2fx", o / a), "own cost < 25% of the loader's or < 15 ms",
                 o < 0.25 * a || o < 15);
    std::printf("  whole capture: %s\n", Bench::spread(capture).c_str());
    const double peakMb = double(statusKiB("VmHWM:") - idleRss) / 1024.0;
    Bench::check("capture", "peak memory over the idle program", Bench::format("%+.1f MB", peakMb),
                 Bench::format("idle %.1f MiB", double(idleRss) / 1024.0), "-", "< 20 MB", peakMb < 20);
    return Bench::finish();
}

struct Case
{
    std::string name;
    QByteArray mode, bytes, stream;
    int runs;
    std::vector<double> capture, pipe, memoryMb;
};

// Captures whose loader floods its output before the bitmap, against a quiet one, and
// the same loaders writing into a pipe that is only read; every kind once a round.
int chattyLoader(CaptureSession &session, const QString &folder, int runs)
{
    std::vector<Case> cases{{"quiet", "silent", "0", "stdout", runs, {}, {}, {}}};
    for (const char *stream : {"stdout", "stderr"})
        for (int mb : {0, 1, 5, 50, 500})
            cases.push_back({std::to_string(mb) + " MB on " + stream, "flood", QByteArray::number(mb * 1000000LL),
                             stream, mb >= 500 ? std::max(3, runs / 2) : runs, {}, {}, {}});
    // The program's memory after a few quiet captures: what the others are held to.
    qputenv("KXSIM_MODE", "silent");
    for (int i = 0; i < 3; ++i)
        if (timedCapture(session, folder) < 0)
            return 2;
    const long quietKiB = statusKiB("VmRSS:");
    const QString bitmap = QDir(folder).filePath("alone.bmp");
    for (int i = 0; i < runs; ++i) {
        for (Case &k : cases) {
            if (i >= k.runs)
                continue;
            qputenv("KXSIM_MODE", k.mode);
            qputenv("KXSIM_FLOOD_BYTES", k.bytes);
            qputenv("KXSIM_FLOOD_STREAM", k.stream);
            auto ours = [&] {
                const double ms = timedCapture(session, folder);
                k.capture.push_back(ms);
                k.memoryMb.push_back(double(statusKiB("VmRSS:") - quietKiB) / 1024.0);
                return ms >= 0;
            };
            auto anchor = [&] {
                k.pipe.push_back(loaderIntoPipe(bitmap));
                return k.pipe.back() >= 0;
            };
            const bool ok = i % 2 == 0 ? ours() && anchor() : anchor() && ours();
            if (!ok) {
                std::printf("%s: the capture or the loader alone failed\n", k.name.c_str());
                return 2;
            }
        }
    }
    const Case &quiet = cases.front();
    const double quietCapture = Bench::median(quiet.capture), quietPipe = Bench::median(quiet.pipe);
    std::printf("a 640x480 capture whose loader prints first, start to saved file, against the loader writing the same into a\n"
                "pipe that is read and thrown away; extra times over the quiet loader's (capture %.1f ms, pipe %.1f ms);\n"
                "memory: the program's after the capture, over %.1f MiB after a quiet one; interleaved, min/median/max:\n",
                quietCapture, quietPipe, double(quietKiB) / 1024.0);
    for (std::size_t c = 1; c < cases.size(); ++c) {
        const Case &k = cases[c];
        std::vector<double> extraCapture, extraPipe;
        for (double ms : k.capture)
            extraCapture.push_back(ms - quietCapture);
        for (double ms : k.pipe)
            extraPipe.push_back(ms - quietPipe);
        const double ours = Bench::median(extraCapture), theirs = Bench::median(extraPipe);
        const double allowed = 1.2 * std::max(0.0, theirs) + 15;
        Bench::check("output", k.name + ", extra time", Bench::spread(extraCapture), Bench::spread(extraPipe),
                     Bench::format("%.2fx", theirs > 1 ? ours / theirs : 0.0),
                     Bench::format("<= 1.2 x pipe + 15 = %.0f ms", allowed), ours <= allowed);
        const double memory = Bench::median(k.memoryMb);
        Bench::check("output", k.name + ", memory after", Bench::spread(k.memoryMb, "MB"), "quiet capture", "-",
                     "within 2 MB", memory <= 2.0);
    }
    return Bench::finish();
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("KXSIM_WIDTH", "640");
    qputenv("KXSIM_HEIGHT", "480");
    QDir::setCurrent(home.path());
    QCoreApplication app(argc, argv);
    const bool output = argc > 1 && qstrcmp(argv[1], "--output") == 0;
    const char *count = argc > (output ? 2 : 1) ? argv[output ? 2 : 1] : nullptr;
    const int runs = count ? std::max(3, atoi(count)) : (output ? 7 : 30);

    LoaderRun::setProgramSource(QStringLiteral(KESTRIX_SIMHANDHELD));
    request = CaptureCommand::requestFor({}, StoredChoices::read()); // a fresh store: the current folder, "kxshot", 0
    CaptureSession session({});
    QObject::connect(&session, &CaptureSession::finished, [](const CaptureSession::Outcome &outcome) {
        request.counter = outcome.counter;
        if (outcome.kind == CaptureSession::Outcome::Kind::Failed)
            std::printf("report: %s\n", qPrintable(outcome.failure.text));
    });
    const long idleRss = statusKiB("VmRSS:");
    return output ? chattyLoader(session, home.path(), runs) : wholeCapture(session, home.path(), runs, idleRss);
}
