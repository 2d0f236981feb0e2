#include "app/FormMain.h"
#include "app/reports.h"
#include "capture/loader/runtimefolder.h"
#include "cli/commandline.h"
#include "cli/windowstart.h"
#include "common/qttranslations.h"
#include "settings/homefolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Platform::prepareHomeFolder();
    Platform::prepareRuntimeFolder();
    // `kestrix --capture` and its options need no window and no display.
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);
    // Only Qt's own options are left; without a display to open on, the user is told why.
    if (const int status = WindowStart::check(argc, argv))
        return status;
    WindowStart start;
    QApplication app(argc, argv);
    start.release();
    QtTranslations::install();
    int result = 0;
    Reports::guarded(nullptr, [&] {
        QApplication::setApplicationName(QStringLiteral("kestrix"));
        QGuiApplication::setDesktopFileName(QStringLiteral("kestrix"));
        TForm_Main form;
        form.show();
        result = QApplication::exec();
    });
    return result;
}
