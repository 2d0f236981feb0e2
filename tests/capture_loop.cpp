// Captures again and again until it is killed, or as often as asked: the crash-safety
// tests kill it at chosen moments and then look at what it left.
//   kestrix-capture-loop [TIMEOUT_MS [CAPTURES [LOADER]]]
// LOADER is a program to run in place of the simulated handheld.
// Each report goes to standard error as "report: <text>".
#include "FormMain.h"
#include "platform.h"
#include "reports.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char *argv[])
{
    Platform::prepareRuntimeFolder();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int timeoutMs = args.size() > 1 ? args.at(1).toInt() : LoaderRun::DefaultTimeoutMs;
    const int captures = args.size() > 2 ? args.at(2).toInt() : 0; // 0: for ever
    LoaderRun::setProgramSource(args.size() > 3 ? args.at(3) : QStringLiteral(KESTRIX_SIMHANDHELD));
    Reports::setHook([](const Reports::Report &report) { qWarning("report: %s", qPrintable(report.text)); });
    TForm_Main form;
    form.setLoaderTimeoutMs(timeoutMs);
    int ended = 0;
    QObject::connect(&form, &TForm_Main::captureEnded, &form, [&] {
        if (captures > 0 && ++ended >= captures)
            QCoreApplication::quit();
        else
            form.ButtonSnap->click();
    }, Qt::QueuedConnection);
    form.ButtonSnap->click();
    return QApplication::exec();
}
