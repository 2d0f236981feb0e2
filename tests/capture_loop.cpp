// Captures again and again until it is killed, or as often as asked: the crash-safety
// tests kill it at chosen moments and then look at what it left. A capture session with
// the stored settings as its target, as the window's, without a window.
//   kestrix-capture-loop [TIMEOUT_MS [CAPTURES [LOADER]]]
// LOADER is a program to run in place of the simulated handheld.
// Each report goes to standard error as "report: <text>", each file saved to standard
// output as "saved: <path>".
#include "capture/loader/runtimefolder.h"
#include "cli/capturecommand.h"
#include "capture/session/capturesession.h"
#include "common/kestrixerror.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>


int main(int argc, char *argv[])
{
    Platform::prepareRuntimeFolder();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int timeoutMs = args.size() > 1 ? args.at(1).toInt() : LoaderRun::DefaultTimeoutMs;
    const int captures = args.size() > 2 ? args.at(2).toInt() : 0; // 0: for ever
    LoaderRun::setProgramSource(args.size() > 3 ? args.at(3) : QStringLiteral(KESTRIX_SIMHANDHELD));
    CaptureRequest request;
    try {
        request = CaptureCommand::requestFor({}, StoredChoices::read());
    } catch (const KestrixError &error) {
        qWarning("report: %s", qPrintable(error.message()));
        return 2;
    }
    request.timeoutMs = timeoutMs;
    CaptureSession session({}); // a password asked for is Cancel
    int ended = 0;
    QObject::connect(&session, &CaptureSession::finished, &session, [&](const CaptureSession::Outcome &outcome) {
        if (outcome.kind == CaptureSession::Outcome::Kind::Failed)
            qWarning("report: %s", qPrintable(outcome.failure.text));
        if (outcome.kind == CaptureSession::Outcome::Kind::Saved) {
            for (const QString &path : outcome.paths)
                std::printf("saved: %s\n", qPrintable(path));
            std::fflush(stdout); // a copy killed later has told of every file it wrote
        }
        for (const CaptureSession::Failure &warning : outcome.warnings)
            qWarning("report: %s", qPrintable(warning.text));
        request.counter = outcome.counter;
        if (captures > 0 && ++ended >= captures)
            QCoreApplication::quit();
        else
            session.start(request);
    }, Qt::QueuedConnection);
    session.start(request);
    return QCoreApplication::exec();
}
