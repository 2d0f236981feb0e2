#include "app/mounttable.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

namespace {

// The table writes a blank, a tab, a line break and a backslash in a path as \040,
// \011, \012 and \134.
QByteArray unescapeOctal(QByteArrayView field)
{
    auto octal = [](char d) { return d >= '0' && d <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

// udev names a label's link with \xHH for the characters a file name cannot carry.
QString decodeLabel(const QByteArray &name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int c = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

QByteArray canonical(const QByteArray &path)
{
    char resolved[PATH_MAX];
    return realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// Device -> label, from one listing of the links to the devices.
QHash<QByteArray, QString> labels(const QString &linkFolder)
{
    QHash<QByteArray, QString> byDevice;
    const QByteArray folder = QFile::encodeName(linkFolder) + '/';
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return byDevice;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray device = canonical(folder + name);
        if (!device.isEmpty())
            byDevice.insert(device, decodeLabel(name));
    }
    closedir(dir);
    return byDevice;
}

} // namespace

QList<MountTable::Mount> MountTable::parse(QByteArrayView mountinfo)
{
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue":
    // six fields, optional ones up to "-", then the type and the source.
    QList<Mount> mounts;
    while (!mountinfo.isEmpty()) {
        const qsizetype end = mountinfo.indexOf('\n');
        const QByteArrayView line = end < 0 ? mountinfo : mountinfo.first(end);
        mountinfo = end < 0 ? QByteArrayView() : mountinfo.sliced(end + 1);
        const QList<QByteArray> fields = line.toByteArray().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size() || fields[4].isEmpty())
            continue;
        mounts.append({QFile::decodeName(unescapeOctal(fields[4])), unescapeOctal(fields[dash + 2]),
                       unescapeOctal(fields[dash + 1]), QString()});
    }
    return mounts;
}

QList<MountTable::Mount> MountTable::read()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // The kernel's table gives no size: read to its end.
    if (!table.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return withLabels(parse(table.readAll()), QStringLiteral("/dev/disk/by-label"));
}

QList<MountTable::Mount> MountTable::withLabels(QList<Mount> mounts, const QString &linkFolder)
{
    const auto onDevice = [](const Mount &m) { return m.device.startsWith("/dev/"); };
    if (std::none_of(mounts.cbegin(), mounts.cend(), onDevice))
        return mounts;
    const QHash<QByteArray, QString> byDevice = labels(linkFolder);
    if (!byDevice.isEmpty())
        for (Mount &m : mounts)
            if (onDevice(m))
                m.label = byDevice.value(canonical(m.device));
    return mounts;
}
