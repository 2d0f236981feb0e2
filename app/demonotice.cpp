/*
 * Recognises the simulated handheld from the loader's bytes and, through addTo(), marks a window
 * with a coloured band and a longer title.
 */
#include "app/demonotice.h"

#include "common/simulatedhandheld.h"

bool DemoNotice::isSimulatedHandheld(const QByteArray &loader)
{
    // The leading :: reaches the free function, which this member's name would otherwise hide.
    return ::isSimulatedHandheld(std::string_view(loader.constData(), std::size_t(loader.size())));
}

DemoNotice *DemoNotice::addTo(QWidget *window, const QByteArray &loader)
{
    if (!isSimulatedHandheld(loader))
        return nullptr;
    return new DemoNotice(window);
}

// A band the colour of a warning; the title says 演示 too.
DemoNotice::DemoNotice(QWidget *window)
    : NoticeBand(window, text(), QColor(0xff, 0xe8, 0x8c), QColor(0x40, 0x2c, 0x00), Height)
{
    setObjectName(QStringLiteral("LabelDemo"));
    setAlignment(Qt::AlignCenter);
    window->setWindowTitle(window->windowTitle() + QStringLiteral("（演示）"));
}
