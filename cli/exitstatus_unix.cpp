/*
 * Words status 9 for Unix, where the loader is bjavaloader.
 */
#include "cli/exitstatus.h"

namespace ExitStatus {

QString loaderMissingMeaning()
{
    return QStringLiteral("没有设备的 USB 驱动，或没有加载工具 bjavaloader");
}

}
