#include "app/demonotice.h"

// Where a real loader comes from here: the package that builds Barry's in.
QString DemoNotice::text()
{
    return QStringLiteral("演示版：抓到的是模拟手持设备的画面。要抓真实设备，请安装 kestrix 软件包（通过 bjavaloader 连接设备）。");
}
