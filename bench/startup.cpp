// Start-up to a shown, idle window: Kestrix's window, or (built without
// KESTRIX_FORM) one empty window, for comparison. Exits as soon as idle.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#ifdef KESTRIX_FORM
#include "FormMain.h"
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef KESTRIX_FORM
    TForm_Main window;
#else
    QWidget window;
    window.resize(587, 211);
#endif
    window.show();
    // Queued behind the show: runs once the loop has nothing left to do.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
