/*
 * Builds the volume list from a mount table, for systems where entries are mounts and not drive
 * letters. mountedVolumes takes the live table and hands it to volumesOf, which drops unusable and
 * system mounts, gives the rest a kind, and sorts them by root. Nothing is kept between calls
 * except constant tables of file system types.
 */
#include "app/drivecombobox.h"

#include "app/folderpaths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Asks sysfs whether the disk behind a device node is removable. A source that is no /dev/ node,
// or has no entry or readable flag there, counts as not removable.
bool isRemovableDevice(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // The entry is a symbolic link. Resolved, "/dev/sdb1" ends in ".../block/sdb/sdb1", which
    // shows the disk above the partition; an empty result means there is no such entry.
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFile::decodeName(device.mid(5))).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    // The flag belongs to the whole disk, so a partition steps up one folder, from ".../sdb/sdb1"
    // to ".../sdb".
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        sys = QFileInfo(sys).absolutePath();
    QFile flag(sys + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}

// The file system type is tested before device and path, so a network share mounted below /media
// is Network, not Removable.
DriveComboBox::VolumeKind kindOf(const QStorageInfo &info)
{
    const QByteArray type = info.fileSystemType();
    static const QByteArrayList network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs",
                                        "9p", "afs", "ceph", "fuse.glusterfs", "glusterfs", "davfs",
                                        "fuse.davfs2", "fuse.rclone"};
    if (network.contains(type))
        return DriveComboBox::VolumeKind::Network;
    if (type == "iso9660" || type == "udf")
        return DriveComboBox::VolumeKind::Optical;
    if (type == "tmpfs" || type == "ramfs")
        return DriveComboBox::VolumeKind::Ram;
    const QString root = info.rootPath();
    // An external hard disk can report itself as not removable, so the usual mount points for
    // plugged-in media count as well.
    if (isRemovableDevice(info.device()) || root.startsWith(QLatin1String("/media/"))
        || root.startsWith(QLatin1String("/run/media/")))
        return DriveComboBox::VolumeKind::Removable;
    return DriveComboBox::VolumeKind::Fixed;
}

// Mounts that hold the system's own state, not a place to save pictures.
bool isSystemMount(const QStorageInfo &info)
{
    static const QByteArrayList pseudo{"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
                                       "securityfs", "debugfs", "tracefs", "pstore", "bpf", "mqueue",
                                       "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
                                       "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "squashfs",
                                       "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse"};
    if (pseudo.contains(info.fileSystemType()))
        return true;
    const QString root = info.rootPath();
    // The added slash keeps "/devices" from matching "/dev". "/run/media/" is exempt because user
    // media are mounted there, below the otherwise excluded "/run".
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/boot/efi"}) {
        const QString s = QLatin1String(system);
        if ((root == s || root.startsWith(s + QLatin1Char('/'))) && !root.startsWith(QLatin1String("/run/media/")))
            return true;
    }
    return false;
}
} // namespace

const bool DriveComboBox::DriveLetters = false;

QList<DriveComboBox::Volume> DriveComboBox::mountedVolumes(const QString &folder)
{
    return volumesOf(QStorageInfo::mountedVolumes(), folder);
}

QList<DriveComboBox::Volume> DriveComboBox::volumesOf(const QList<QStorageInfo> &mounts, const QString &folder)
{
    QList<Volume> volumes;
    for (const QStorageInfo &info : mounts) {
        // A single file can be a mount point too, as with bind mounts in containers; it cannot
        // serve as a folder.
        if (!info.isValid() || !QFileInfo(info.rootPath()).isDir() || isSystemMount(info))
            continue;
        Volume v;
        v.root = QDir::fromNativeSeparators(info.rootPath());
        v.label = info.name();
        v.kind = kindOf(info);
        if (v.kind == VolumeKind::Network)
            v.share = QString::fromLocal8Bit(info.device());
        // Roots are unique in the list: of several mounts on one root, the first in the table
        // stays.
        if (std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &o) { return o.root == v.root; }))
            volumes.append(v);
    }
    // With only "/data" listed and the folder "/home/u", this adds "/". It has to come before the
    // sort to land in its place.
    if (!folder.isEmpty()
        && std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &v) { return FolderPaths::contains(v.root, folder); }))
        volumes.append({FolderPaths::root(folder), QString(), QString(), VolumeKind::Fixed});
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return volumes;
}
