/*
 * Hands files and folders to the desktop as local URLs and turns a refusal into a KestrixError
 * with advice for the user. All requests pass through open(), so one replaceable hook can
 * intercept them all.
 */
#include "app/desktopopener.h"

#include "common/kestrixerror.h"

#include <QDesktopServices>
#include <QDir>

namespace {

std::function<bool(const QUrl &)> &hook()
{
    // Returned by reference so that setHook() can assign to it; it starts empty, which open()
    // reads as "use the desktop".
    static std::function<bool(const QUrl &)> instance;
    return instance;
}

} // namespace

namespace DesktopOpener {

bool open(const QUrl &url)
{
    return hook() ? hook()(url) : QDesktopServices::openUrl(url);
}

void openFile(const QString &path)
{
    if (!open(QUrl::fromLocalFile(path)))
        throw KestrixError(QStringLiteral("打不开图片 %1：系统里没有设好打开 JPEG 图片的程序。"
                                          "请安装一个看图程序，或把它设为 JPEG 图片的默认程序，然后再试。图片已经保存好了。")
                               .arg(QDir::toNativeSeparators(path)));
}

void openFolder(const QString &path)
{
    if (!open(QUrl::fromLocalFile(path)))
        throw KestrixError(QStringLiteral("打不开文件夹 %1：系统里没有设好打开文件夹的程序（文件管理器）。"
                                          "请安装一个文件管理器，或把它设为打开文件夹的默认程序，然后再试。")
                               .arg(QDir::toNativeSeparators(path)));
}

void setHook(std::function<bool(const QUrl &)> newHook)
{
    hook() = std::move(newHook);
}

} // namespace DesktopOpener
