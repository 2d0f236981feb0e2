#include "settings/capturecounter.h"

#include "common/kestrixerror.h"

#include <limits>

namespace CaptureCounter {

QString toText(std::int32_t value)
{
    return QString::number(value);
}

std::int32_t fromText(const QString &text)
{
    bool ok = false;
    // Leading and trailing blanks are accepted, as the usual integer conversion does.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw KestrixError(QStringLiteral("设置里保存的截图编号不是整数，现在从 0 重新开始：下一张截图是 1 号，"
                                          "已有的文件不会被覆盖。'%1' is not a valid integer value")
                               .arg(text));
    // No screenshot has a number below 1: -1 would save "kxshot0.jpg" as if nothing were wrong.
    if (value < 0)
        throw KestrixError(QStringLiteral("设置里保存的截图编号小于 0，现在从 0 重新开始：下一张截图是 1 号，"
                                          "已有的文件不会被覆盖。'%1' is not a valid screenshot number")
                               .arg(text));
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> next(std::int32_t value)
{
    // Tested before adding, as signed overflow is undefined: 2147483646 still gives 2147483647.
    if (value == std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value + 1;
}

} // namespace CaptureCounter
