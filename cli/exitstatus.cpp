/*
 * Builds the status list as one string from a local table, taking the wording that differs by
 * system from loaderMissingMeaning() and interruptedMeaning().
 */
#include "cli/exitstatus.h"

#include <QStringList>

namespace ExitStatus {

QString table()
{
    // Rows print in the order written, and nothing ties them to the enum: a new Status without a
    // row here is simply absent from the list.
    const struct
    {
        Status status;
        QString meaning;
    } rows[] = {
        {Saved, QStringLiteral("已保存（每个文件的路径各占一行，印在标准输出上）")},
        {Failed, QStringLiteral("抓图失败，原因不明（见加载工具的话）")},
        {Usage, QStringLiteral("命令行有误")},
        {NoDevice, QStringLiteral("找不到设备，或没有所给 PIN 的设备")},
        {PasswordWanted, QStringLiteral("设备要密码，但没有给出密码：什么也没有发给设备")},
        {PasswordRejected, QStringLiteral("设备拒绝了密码")},
        {TooFewTries, QStringLiteral("设备剩下的密码机会不到 3 次：加载工具没有试")},
        {NoPermission, QStringLiteral("没有打开 USB 设备的权限")},
        {DeviceBusy, QStringLiteral("设备正被另一个程序占用")},
        {LoaderMissing, loaderMissingMeaning()},
        {TimedOut, QStringLiteral("抓图超时：加载工具被结束了")},
        {NoBitmap, QStringLiteral("加载工具没有写出屏幕，或写出的不是有效的位图")},
        {SaveFailed, QStringLiteral("文件无法写入（文件夹不存在或只读、文件名不对、编号已用完）")},
        {SettingsFailed, QStringLiteral("设置无法读取或写入")},
        {StartFailed, QStringLiteral("加载工具无法启动")},
        {SeveralDevices, QStringLiteral("插着几台设备，但没有用 --device 指定抓哪一台：什么也没有抓")},
        {NoDisplay, QStringLiteral("（不带 --capture 时）窗口打不开：没有图形界面，或它没能启动")},
        {OutputFailed, QStringLiteral("写不进标准输出（磁盘满了、标准输出已关闭、读的一方已退出）：存下的文件在标准错误上说明")},
    };
    QStringList lines{QStringLiteral("退出状态：")};
    // Width 2 right-aligns the number, so 9 lines up under the last digit of 10. The meaning is
    // filled in last, so a percent sign in it is not taken for a place marker.
    for (const auto &row : rows)
        lines << QStringLiteral("  %1  %2").arg(int(row.status), 2).arg(row.meaning);
    // An interruption has no Status value, so its line is added outside the table.
    lines << QStringLiteral("  被中断（Ctrl+C 等）时：%1").arg(interruptedMeaning());
    return lines.join(QLatin1Char('\n'));
}

} // namespace ExitStatus
