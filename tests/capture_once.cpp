// One capture with whatever loader this executable carries, then exits: 0 when a
// screenshot was saved (its path on standard output), 1 otherwise, each report
// on standard error. kestrix-embed's test changes the loader and runs it again.
#include "FormMain.h"
#include "reports.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bool reported = false;
    Reports::setHook([&](const Reports::Report &report) {
        reported = true;
        std::fprintf(stderr, "report: %s\n", report.text.toUtf8().constData());
    });
    TForm_Main form;
    const QString before = form.Label2->text();
    QObject::connect(&form, &TForm_Main::captureEnded, &app, [&] {
        const QString saved = form.Label2->text();
        const bool ok = !reported && saved != before && QFileInfo::exists(saved);
        if (ok)
            std::printf("%s\n", saved.toUtf8().constData());
        app.exit(ok ? 0 : 1);
    }, Qt::QueuedConnection);
    form.ButtonSnap->click();
    return QApplication::exec();
}
