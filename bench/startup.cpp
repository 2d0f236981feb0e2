// Start-up to the first painted frame: Kestrix's window, or (built without KESTRIX_FORM)
// a bare window with one Chinese label, for comparison. Quits once the window's first
// paint has been drawn and handed to the window system.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#ifdef KESTRIX_FORM
#include "app/FormMain.h"
#endif

namespace {

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's own paint comes first in a repaint; the flush to the screen
        // follows in the same pass, before a zero timer runs. What the window put off
        // until after its first frame is queued behind that timer: it is not start-up.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                QCoreApplication::removePostedEvents(nullptr);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef KESTRIX_FORM
    QApplication::setApplicationName(QStringLiteral("kestrix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrix"));
    TForm_Main window;
#else
    QWidget window;
    window.resize(587, 211);
    QLabel label(QStringLiteral("插上手持设备，点“立即抓图”"), &window);
    label.move(24, 192);
#endif
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    return QApplication::exec();
}
