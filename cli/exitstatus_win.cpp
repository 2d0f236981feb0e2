/*
 * Windows wording for the two system-dependent lines of the status table.
 */
#include "cli/exitstatus.h"

namespace ExitStatus {

QString loaderMissingMeaning()
{
    return QStringLiteral("没有设备厂商的 USB 驱动，或没有加载工具 JavaLoader");
}

}

namespace ExitStatus {

QString interruptedMeaning()
{
    // The negative number is 0xC000013A read as a signed 32-bit integer.
    return QStringLiteral("先结束加载工具、删掉工作文件夹，再以 STATUS_CONTROL_C_EXIT（0xC000013A，"
                          "%ERRORLEVEL% 为 -1073741510）结束，与别的 Windows 程序按 Ctrl+C 时一样");
}

}
