// Preloaded into a Qt program (LD_PRELOAD), ends it once its first window's first paint has
// been drawn and handed to the window system: so the start-up measured is the program's
// own, from its real main(), and nothing of its shutdown.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>

namespace {

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's own paint comes first in a repaint; the flush to the screen follows
        // in the same pass, before a zero timer runs. What the program put off until after
        // its first frame is queued behind that timer: it is not start-up.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] { std::_Exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

void watch()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)
