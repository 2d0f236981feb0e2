/*
 * Builds and judges the owner tags of temporary files. tag() and knownDead() share hostTag(), so
 * both spell a machine the same way.
 */
#include "capture/saving/partowner.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace PartOwner {

namespace {

QString hostTag()
{
    // The 16-bit checksum is padded to four digits: 0xa3f becomes "0a3f".
    static const QString host = QStringLiteral("%1").arg(qChecksum(QSysInfo::machineHostName().toUtf8()), 4, 16, QLatin1Char('0'));
    return host;
}

} // namespace

QString tag()
{
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') + hostTag();
}

bool knownDead(QStringView tag)
{
    const qsizetype dash = tag.indexOf(u'-');
    // Rejects a missing dash (-1) and an empty process id (0) as well as another machine.
    if (dash <= 0 || tag.mid(dash + 1) != hostTag())
        return false;
    bool ok = false;
    const qint64 pid = tag.left(dash).toLongLong(&ok);
    return ok && pid > 0 && !running(pid);
}

} // namespace PartOwner
