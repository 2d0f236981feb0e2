// Captures again and again until it is killed: the crash-safety test kills it at
// random moments and then looks at what it left.
#include "FormMain.h"
#include "reports.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LoaderRun::setProgramSource(QStringLiteral(KESTRIX_SIMHANDHELD));
    Reports::setHook([](const Reports::Report &report) { qWarning("report: %s", qPrintable(report.text)); });
    TForm_Main form;
    QObject::connect(&form, &TForm_Main::captureEnded, &form, [&] { form.ButtonSnap->click(); }, Qt::QueuedConnection);
    form.ButtonSnap->click();
    return QApplication::exec();
}
