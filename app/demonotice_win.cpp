#include "app/demonotice.h"

// Where a real loader comes from here: the user's own JavaLoader.exe, put in.
QString DemoNotice::text()
{
    return QStringLiteral("演示版：抓到的是模拟手持设备的画面。抓真实设备：用安装程序或 kestrix-embed.exe 放入 JavaLoader.exe。");
}
