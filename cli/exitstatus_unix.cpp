/*
 * Unix wording for the two system-dependent lines of the status table.
 */
#include "cli/exitstatus.h"

namespace ExitStatus {

QString loaderMissingMeaning()
{
    return QStringLiteral("没有设备的 USB 驱动，或没有加载工具 bjavaloader");
}

}

namespace ExitStatus {

QString interruptedMeaning()
{
    // SIGINT is 2, hence 128 + 2 = 130.
    return QStringLiteral("先结束加载工具、删掉工作文件夹，再被这个信号结束，"
                          "shell 报 128 加信号号（Ctrl+C 130，SIGTERM 143，SIGHUP 129），shell 循环也随之停下");
}

}
