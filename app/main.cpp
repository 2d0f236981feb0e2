#include "FormMain.h"
#include "platform.h"
#include "reports.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Arguments are not options of this program; Qt still takes its own.
    Platform::prepareRuntimeFolder();
    QApplication app(argc, argv);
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
