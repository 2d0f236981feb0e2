#include "desktopopener.h"

#include <QDesktopServices>

namespace {

std::function<bool(const QUrl &)> &hook()
{
    static std::function<bool(const QUrl &)> instance;
    return instance;
}

} // namespace

namespace DesktopOpener {

bool open(const QUrl &url)
{
    return hook() ? hook()(url) : QDesktopServices::openUrl(url);
}

void setHook(std::function<bool(const QUrl &)> newHook)
{
    hook() = std::move(newHook);
}

} // namespace DesktopOpener
