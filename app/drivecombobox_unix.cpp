/*
 * Turns the mount table into the selector's entries. mountedVolumes() hands the whole table to
 * volumesOf(), volumeOf() only the mounts above one folder; volumesOf() then drops what is no
 * place to save to, sorts out each mount's kind, and adds a volume for the folder if none is left
 * that holds it. Nothing is kept between calls.
 */
#include "app/drivecombobox.h"

#include "app/folderpaths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <algorithm>

namespace {

// Asks the kernel's sysfs whether the disk behind a device node is removable. Anything that cannot
// be found or read there counts as not removable.
bool isRemovableDevice(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // The entry is a symbolic link, and resolving it shows where the device sits: "/dev/sdb1"
    // leads to a path ending in "sdb/sdb1". The result is empty when there is no such entry.
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFile::decodeName(device.mid(5))).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    // The flag belongs to the whole disk, so for a partition such as sdb1 the search moves up to
    // sdb.
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        sys = QFileInfo(sys).absolutePath();
    QFile flag(sys + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}

// The file system type decides before the device and the path do: an iso9660 mount under /media is
// Optical, not Removable.
DriveComboBox::VolumeKind kindOf(const MountTable::Mount &mount)
{
    const QByteArray &type = mount.type;
    static const QByteArrayList network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs",
                                        "9p", "afs", "ceph", "fuse.glusterfs", "glusterfs", "davfs",
                                        "fuse.davfs2", "fuse.rclone"};
    if (network.contains(type))
        return DriveComboBox::VolumeKind::Network;
    if (type == "iso9660" || type == "udf")
        return DriveComboBox::VolumeKind::Optical;
    if (type == "tmpfs" || type == "ramfs")
        return DriveComboBox::VolumeKind::Ram;
    const QString &root = mount.root;
    // The path counts as well as the flag, since many USB hard disks report themselves as not
    // removable.
    if (isRemovableDevice(mount.device) || root.startsWith(QLatin1String("/media/"))
        || root.startsWith(QLatin1String("/run/media/")))
        return DriveComboBox::VolumeKind::Removable;
    return DriveComboBox::VolumeKind::Fixed;
}

// Mounts that hold the system's own state, not a place to save pictures.
bool isSystemMount(const MountTable::Mount &mount)
{
    static const QByteArrayList pseudo{"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2",
                                       "securityfs", "debugfs", "tracefs", "pstore", "bpf", "mqueue",
                                       "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
                                       "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "squashfs",
                                       "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse"};
    if (pseudo.contains(mount.type))
        return true;
    const QString &root = mount.root;
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/boot/efi"}) {
        const QString s = QLatin1String(system);
        // The added slash keeps "/devel" from matching "/dev". Mounts below /run/media are let
        // through although /run is excluded, because desktops mount plugged-in media there.
        if ((root == s || root.startsWith(s + QLatin1Char('/'))) && !root.startsWith(QLatin1String("/run/media/")))
            return true;
    }
    return false;
}

// A file system of no size holds nothing to save to (as Qt's volume list has it); the root
// is always listed.
bool isEmptyFileSystem(const QString &root)
{
    struct statvfs fs;
    // When statvfs fails the size is unknown, and the mount stays listed.
    return root != QLatin1String("/") && statvfs(QFile::encodeName(root).constData(), &fs) == 0 && fs.f_blocks == 0;
}
} // namespace

const bool DriveComboBox::DriveLetters = false;

QList<DriveComboBox::Volume> DriveComboBox::mountedVolumes(const QString &folder)
{
    return volumesOf(MountTable::read(), folder);
}

QList<DriveComboBox::Volume> DriveComboBox::volumeOf(const QString &folder)
{
    // Only the mounts above the folder are looked at, however many others there are.
    QList<MountTable::Mount> above;
    for (const MountTable::Mount &mount : MountTable::read())
        if (FolderPaths::contains(QDir::fromNativeSeparators(mount.root), folder))
            above.append(mount);
    // With "/" and "/home" both above "/home/pics", the list holds two volumes, and indexOf()
    // picks "/home".
    const QList<Volume> volumes = volumesOf(above, folder);
    const int index = indexOf(volumes, folder);
    return index < 0 ? QList<Volume>() : QList<Volume>{volumes.at(index)};
}

QList<DriveComboBox::Volume> DriveComboBox::volumesOf(const QList<MountTable::Mount> &mounts, const QString &folder)
{
    QList<Volume> volumes;
    // A mount point can also be a single file, as with bind mounts in containers; the isDir() test
    // leaves those out.
    for (const MountTable::Mount &mount : mounts) {
        // The cheap test first: most of a busy machine's mounts are the system's.
        if (isSystemMount(mount) || !QFileInfo(mount.root).isDir() || isEmptyFileSystem(mount.root))
            continue;
        Volume v;
        v.root = QDir::fromNativeSeparators(mount.root);
        v.label = mount.label;
        v.kind = kindOf(mount);
        if (v.kind == VolumeKind::Network)
            v.share = QString::fromLocal8Bit(mount.device);
        // Mounts stacked on one path appear in the table more than once; the first that passes the
        // tests above gives the entry, so each root is listed once.
        if (std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &o) { return o.root == v.root; }))
            volumes.append(v);
    }
    // Tested on what the filter left, not on the table: a mount that was skipped does not count as
    // holding the folder.
    if (!folder.isEmpty()
        && std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &v) { return FolderPaths::contains(v.root, folder); }))
        volumes.append({FolderPaths::root(folder), QString(), QString(), VolumeKind::Fixed});
    // Sorted last, so that the added volume also falls into path order, with "/" ahead of "/home".
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return volumes;
}
