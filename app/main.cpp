#include "app/FormMain.h"
#include "app/reports.h"
#include "capture/platform/platform.h"
#include "cli/commandline.h"
#include "common/qttranslations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Platform::prepareRuntimeFolder();
    // `kestrix --capture` and its options need no window and no display.
    if (CommandLine::wanted(argc, argv))
        return CommandLine::run(argc, argv);
    // Other arguments are not options of this program; Qt still takes its own.
    QApplication app(argc, argv);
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
