#include "demonotice.h"

#include "simulatedhandheld.h"

#include <QPalette>

bool DemoNotice::isSimulatedHandheld(const QByteArray &loader)
{
    return ::isSimulatedHandheld(std::string_view(loader.constData(), std::size_t(loader.size())));
}

QString DemoNotice::text()
{
#ifdef Q_OS_WIN
    return QStringLiteral("演示版：抓到的是模拟手持设备的画面。抓真实设备：用安装程序或 kestrix-embed.exe 放入 JavaLoader.exe。");
#else
    return QStringLiteral("演示版：抓到的是模拟手持设备的画面。抓真实设备：安装 kestrix 软件包，或嵌入 bjavaloader 适配器。");
#endif
}

DemoNotice *DemoNotice::addTo(QWidget *window, const QByteArray &loader)
{
    if (!isSimulatedHandheld(loader))
        return nullptr;
    return new DemoNotice(window);
}

DemoNotice::DemoNotice(QWidget *window)
    : QLabel(text(), window)
{
    setObjectName(QStringLiteral("LabelDemo"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // A band the colour of a warning, across the whole width under the controls.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xe8, 0x8c));
    pal.setColor(QPalette::WindowText, QColor(0x40, 0x2c, 0x00));
    setPalette(pal);
    setAutoFillBackground(true);
    const QSize size = window->size();
    setGeometry(0, size.height(), size.width(), Height);
    window->setFixedSize(size.width(), size.height() + Height);
    window->setWindowTitle(window->windowTitle() + QStringLiteral("（演示）"));
}
