// One capture with whatever loader this executable carries, then exits: 0 when a
// screenshot was saved (its path on standard output), 1 otherwise, each report
// on standard error. kestrix-embed's test changes the loader and runs it again.
#include "capture/session/capturesession.h"
#include "cli/capturecommand.h"
#include "common/kestrixerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CaptureRequest request;
    try {
        request = CaptureCommand::requestFor({}, StoredChoices::read());
    } catch (const KestrixError &error) {
        std::fprintf(stderr, "report: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    CaptureSession session({});
    QObject::connect(&session, &CaptureSession::finished, &app, [&](const CaptureSession::Outcome &outcome) {
        QList<CaptureSession::Failure> reports = outcome.warnings;
        if (outcome.kind == CaptureSession::Outcome::Kind::Failed)
            reports.prepend(outcome.failure);
        for (const CaptureSession::Failure &failure : reports)
            std::fprintf(stderr, "report: %s\n", failure.text.toUtf8().constData());
        const QString saved = outcome.path;
        const bool ok = reports.isEmpty() && outcome.kind == CaptureSession::Outcome::Kind::Saved && QFileInfo::exists(saved);
        if (ok)
            std::printf("%s\n", QDir::toNativeSeparators(saved).toUtf8().constData());
        app.exit(ok ? 0 : 1);
    }, Qt::QueuedConnection);
    session.start(request);
    return QCoreApplication::exec();
}
