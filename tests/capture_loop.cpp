// Captures again and again until it is killed, or as often as asked: the crash-safety
// tests kill it at chosen moments and then look at what it left. A capture session with
// the stored settings as its target, as the window's, without a window.
//   kestrix-capture-loop [TIMEOUT_MS [CAPTURES [LOADER]]]
// LOADER is a program to run in place of the simulated handheld.
// Each report goes to standard error as "report: <text>".
#include "capture/loader/runtimefolder.h"
#include "capture/session/capturesession.h"
#include "capture/session/capturetarget.h"
#include "common/kestrixerror.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

int main(int argc, char *argv[])
{
    Platform::prepareRuntimeFolder();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int timeoutMs = args.size() > 1 ? args.at(1).toInt() : LoaderRun::DefaultTimeoutMs;
    const int captures = args.size() > 2 ? args.at(2).toInt() : 0; // 0: for ever
    LoaderRun::setProgramSource(args.size() > 3 ? args.at(3) : QStringLiteral(KESTRIX_SIMHANDHELD));
    std::unique_ptr<StoredCaptureTarget> target;
    try {
        target = std::make_unique<StoredCaptureTarget>();
    } catch (const KestrixError &error) {
        qWarning("report: %s", qPrintable(error.message()));
        return 2;
    }
    CaptureSession session(*target, {}); // a password asked for is Cancel
    session.setLoaderTimeoutMs(timeoutMs);
    QObject::connect(&session, &CaptureSession::failed, [](const CaptureSession::Failure &failure) {
        qWarning("report: %s", qPrintable(failure.text));
    });
    int ended = 0;
    QObject::connect(&session, &CaptureSession::ended, &session, [&] {
        if (captures > 0 && ++ended >= captures)
            QCoreApplication::quit();
        else
            session.start();
    }, Qt::QueuedConnection);
    session.start();
    return QCoreApplication::exec();
}
