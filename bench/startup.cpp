// A bare Qt Widgets window with one Chinese label: what Kestrix's start-up is compared with.
// Both are timed to their first painted frame by kestrix-bench-firstframe.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(587, 211);
    QLabel label(QStringLiteral("插上手持设备，点“立即抓图”"), &window);
    label.move(24, 192);
    window.show();
    return QApplication::exec();
}
