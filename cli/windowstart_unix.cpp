/*
 * Judges from the arguments and environment whether a window could open. The platforms asked for
 * narrow which display variables count. One such variable set, or any other platform, is enough to
 * let Qt try.
 */
#include "cli/windowstart.h"

#include <QByteArray>

#include <cstring>

namespace WindowStartPlatform {

namespace {

// The window system Qt is asked for: `-platform` first, as Qt reads it, then QT_QPA_PLATFORM.
QByteArray askedPlatform(int argc, char **argv)
{
    // The bound skips an option that comes last, with no value after it.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    return qgetenv("QT_QPA_PLATFORM");
}

} // namespace

QString displayMissing(int argc, char **argv)
{
    bool x11 = true, wayland = true;
    if (const QByteArray asked = askedPlatform(argc, argv); !asked.isEmpty()) {
        // Only listed platforms count: with "xcb" alone, a set WAYLAND_DISPLAY does not help.
        x11 = wayland = false;
        for (const QByteArray &entry : asked.split(';')) {
            // Options after a colon are dropped: "xcb:a" gives "xcb".
            const QByteArray name = entry.split(':').first().trimmed();
            if (name == "xcb")
                x11 = true;
            else if (name.startsWith("wayland"))
                wayland = true;
            else
                return QString(); // offscreen, vnc, a framebuffer, ...: Qt says itself if it fails
        }
    }
    // A display named as an argument does not need DISPLAY.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return QString();
    if ((x11 && !qEnvironmentVariableIsEmpty("DISPLAY")) || (wayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        return QString();
    return QStringLiteral("这里没有图形界面（环境变量 DISPLAY 和 WAYLAND_DISPLAY 都没有设置），比如在 ssh 或 cron 里。");
}

}
