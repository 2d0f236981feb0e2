#pragma once

#include <QString>
#include <QStringList>

// Opening the window where there may be nothing to show it on (over ssh, in cron, a display
// that has gone): the user is told so in Chinese on standard error and the process ends with
// ExitStatus::NoDisplay, in place of Qt's English words and its abort.
class WindowStart
{
public:
    // Checks what can be known before Qt starts: the status to end with at once, or 0.
    static int check(int argc, char **argv);

    // From here until release(), Qt failing to start its window system is told and ends
    // the process with that status; what Qt said on the way is kept for that message.
    WindowStart();
    ~WindowStart(); // as release()
    WindowStart(const WindowStart &) = delete;
    WindowStart &operator=(const WindowStart &) = delete;

    // Qt's window system has started: what it said on the way goes out as it would have.
    void release();

    // What the user is told, with `why` the cause and `qtSaid` Qt's own lines, if any.
    static QString text(const QString &why, const QStringList &qtSaid = QStringList());

private:
    bool m_active = true;
};

namespace WindowStartPlatform {
// Why no window can open here, known from the environment alone; empty when one may.
QString displayMissing(int argc, char **argv);
}
