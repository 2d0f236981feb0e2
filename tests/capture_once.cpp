// One capture with whatever loader this executable carries, then exits: 0 when a
// screenshot was saved (its path on standard output), 1 otherwise, each report
// on standard error. kestrix-embed's test changes the loader and runs it again.
#include "capture/session/capturesession.h"
#include "capture/session/capturetarget.h"
#include "common/kestrixerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<StoredCaptureTarget> target;
    try {
        target = std::make_unique<StoredCaptureTarget>();
    } catch (const KestrixError &error) {
        std::fprintf(stderr, "report: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    CaptureSession session(*target, {});
    bool reported = false;
    QString saved;
    QObject::connect(&session, &CaptureSession::failed, [&](const CaptureSession::Failure &failure) {
        reported = true;
        std::fprintf(stderr, "report: %s\n", failure.text.toUtf8().constData());
    });
    QObject::connect(&session, &CaptureSession::saved, [&](const CaptureSession::Saved &s) { saved = s.path; });
    QObject::connect(&session, &CaptureSession::ended, &app, [&] {
        const bool ok = !reported && !saved.isEmpty() && QFileInfo::exists(saved);
        if (ok)
            std::printf("%s\n", QDir::toNativeSeparators(saved).toUtf8().constData());
        app.exit(ok ? 0 : 1);
    }, Qt::QueuedConnection);
    session.start();
    return QCoreApplication::exec();
}
