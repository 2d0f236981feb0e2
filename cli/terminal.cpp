/*
 * Reads one line through a byte callback, dropping LF or CR LF; an empty line gives empty bytes,
 * ended input gives nothing.
 */
#include "cli/terminal.h"

namespace Terminal {

std::optional<QByteArray> readByteLine(const std::function<bool(char &)> &readByte)
{
    QByteArray bytes;
    bool any = false;
    char c = 0;
    while (readByte(c)) {
        any = true;
        if (c == '\n')
            break;
        bytes.append(c);
    }
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (!any)
        return std::nullopt;
    return bytes;
}

}
