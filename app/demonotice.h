#pragma once

#include "app/noticeband.h"

#include <QByteArray>

// The line a window shows while its captures come from the simulated handheld, not a
// device: the title says 演示 too, so nobody takes a made-up screen for their own.
class DemoNotice : public NoticeBand
{
    Q_OBJECT

public:
    static constexpr int Height = 20;

    // True when the loader program is the simulated handheld.
    static bool isSimulatedHandheld(const QByteArray &loader);

    // What the line says on this platform: where captures come from, and how to put
    // the real loader in.
    static QString text();

    // Marks the window when `loader` is the simulated handheld: the title, and the line
    // under its controls (the window grows by it). Null, and the window untouched, otherwise.
    static DemoNotice *addTo(QWidget *window, const QByteArray &loader);

private:
    explicit DemoNotice(QWidget *window);
};
