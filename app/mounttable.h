#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The mounts of this process's mount namespace, from one read of the kernel's table and
// one listing of the volume labels, however many there are (mounttable_unix.cpp; there is
// no mount table on Windows, whose drive selector lists drive letters).
namespace MountTable {

struct Mount
{
    QString root;      // where it is mounted
    QByteArray device; // what is mounted there: "/dev/sdb1", "server:/export", "tmpfs"
    QByteArray type;   // the file system: "ext4", "nfs4", "tmpfs"
    QString label;     // the volume label, possibly empty

    bool operator==(const Mount &) const = default;
};

// The mounts of a table in the format of /proc/self/mountinfo, without labels; lines
// that are not a mount's are passed over.
QList<Mount> parse(QByteArrayView mountinfo);

// This process's mounts with their labels; empty when the table cannot be read.
QList<Mount> read();

// The mounts with the labels of their devices, from a folder of links named after the
// labels, as udev's /dev/disk/by-label (a blank in a name as \x20).
QList<Mount> withLabels(QList<Mount> mounts, const QString &linkFolder);

} // namespace MountTable
