#include "drivecombobox.h"

#include "directorylistbox.h"
#include "folderpaths.h"
#include "reports.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winnetwk.h>

#include <iterator>
#endif

namespace {

QIcon iconFor(DriveComboBox::VolumeKind kind)
{
    QStyle *style = QApplication::style();
    switch (kind) {
    case DriveComboBox::VolumeKind::Removable: return style->standardIcon(QStyle::SP_DriveFDIcon);
    case DriveComboBox::VolumeKind::Network: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case DriveComboBox::VolumeKind::Optical: return style->standardIcon(QStyle::SP_DriveCDIcon);
    case DriveComboBox::VolumeKind::Ram:
    case DriveComboBox::VolumeKind::Fixed: break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
}

#ifdef Q_OS_WIN
// Each drive letter that exists, A to Z. A drive that is not ready (an empty disc
// drive, a share that is not connected) is listed too, with no label.
QList<DriveComboBox::Volume> driveLetters()
{
    QList<DriveComboBox::Volume> volumes;
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i)))
            continue;
        const wchar_t letter = wchar_t(L'A' + i);
        const wchar_t device[] = {letter, L':', 0};
        const wchar_t root[] = {letter, L':', L'\\', 0};
        DriveComboBox::Volume v;
        v.root = QString::fromWCharArray(device) + QLatin1Char('/');
        switch (::GetDriveTypeW(root)) {
        case DRIVE_REMOVABLE: v.kind = DriveComboBox::VolumeKind::Removable; break;
        case DRIVE_FIXED: v.kind = DriveComboBox::VolumeKind::Fixed; break;
        case DRIVE_REMOTE: v.kind = DriveComboBox::VolumeKind::Network; break;
        case DRIVE_CDROM: v.kind = DriveComboBox::VolumeKind::Optical; break;
        case DRIVE_RAMDISK: v.kind = DriveComboBox::VolumeKind::Ram; break;
        default: continue; // unknown, or no root directory
        }
        // No "insert a disk" dialog for an empty drive.
        const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
        wchar_t label[MAX_PATH + 1] = {};
        if (::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
            v.label = QString::fromWCharArray(label);
        ::SetErrorMode(oldMode);
        if (v.kind == DriveComboBox::VolumeKind::Network) {
            wchar_t remote[1024] = {};
            DWORD size = DWORD(std::size(remote));
            if (::WNetGetConnectionW(device, remote, &size) == NO_ERROR)
                v.share = QString::fromWCharArray(remote);
        }
        volumes.append(v);
    }
    return volumes;
}
#else
bool isRemovableDevice(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFile::decodeName(device.mid(5))).canonicalFilePath();
    if (sys.isEmpty())
        return false;
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        sys = QFileInfo(sys).absolutePath();
    QFile flag(sys + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}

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
    for (const char *system : {"/proc", "/sys", "/dev", "/run", "/boot/efi"}) {
        const QString s = QLatin1String(system);
        if ((root == s || root.startsWith(s + QLatin1Char('/'))) && !root.startsWith(QLatin1String("/run/media/")))
            return true;
    }
    return false;
}
#endif

} // namespace

QString DriveComboBox::entryText(const Volume &volume, bool windowsStyle)
{
    QString head = QDir::toNativeSeparators(volume.root);
    QString label = volume.label;
    QString share = volume.share;
    if (windowsStyle) {
        head = volume.root.left(2).toLower();
        label = label.toLower();
        share = share.toLower();
    }
    switch (volume.kind) {
    case VolumeKind::Removable:
        return head;
    case VolumeKind::Network:
        return share.isEmpty() ? QStringLiteral("%1 [%2]").arg(head, label) : QStringLiteral("%1 %2").arg(head, share);
    case VolumeKind::Fixed:
    case VolumeKind::Optical:
    case VolumeKind::Ram:
        break;
    }
    return QStringLiteral("%1 [%2]").arg(head, label);
}

QList<DriveComboBox::Volume> DriveComboBox::mountedVolumes(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder); // every drive letter is listed, the folder's among them
    return driveLetters();
#else
    return volumesOf(QStorageInfo::mountedVolumes(), folder);
#endif
}

#ifndef Q_OS_WIN
QList<DriveComboBox::Volume> DriveComboBox::volumesOf(const QList<QStorageInfo> &mounts, const QString &folder)
{
    QList<Volume> volumes;
    for (const QStorageInfo &info : mounts) {
        if (!info.isValid() || !QFileInfo(info.rootPath()).isDir() || isSystemMount(info))
            continue;
        Volume v;
        v.root = QDir::fromNativeSeparators(info.rootPath());
        v.label = info.name();
        v.kind = kindOf(info);
        if (v.kind == VolumeKind::Network)
            v.share = QString::fromLocal8Bit(info.device());
        if (std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &o) { return o.root == v.root; }))
            volumes.append(v);
    }
    if (!folder.isEmpty()
        && std::none_of(volumes.cbegin(), volumes.cend(), [&](const Volume &v) { return FolderPaths::contains(v.root, folder); }))
        volumes.append({FolderPaths::root(folder), QString(), QString(), VolumeKind::Fixed});
    std::sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return volumes;
}
#endif

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, &DriveComboBox::chooseDrive);
}

void DriveComboBox::setDirectoryList(DirectoryListBox *list)
{
    m_list = list;
    connect(list, &DirectoryListBox::changed, this, &DriveComboBox::followFolder);
    followFolder();
}

void DriveComboBox::setVolumes(const QList<Volume> &volumes)
{
    m_volumes = volumes;
    clear();
#ifdef Q_OS_WIN
    constexpr bool windowsStyle = true;
#else
    constexpr bool windowsStyle = false;
#endif
    for (const Volume &v : volumes)
        addItem(m_showIcons ? iconFor(v.kind) : QIcon(), entryText(v, windowsStyle));
    if (m_list)
        followFolder();
}

void DriveComboBox::showIcons()
{
    if (m_showIcons)
        return;
    m_showIcons = true;
    for (int i = 0; i < m_volumes.size(); ++i)
        setItemIcon(i, iconFor(m_volumes.at(i).kind));
}

int DriveComboBox::volumeIndexOf(const QString &folder) const
{
    int best = -1;
    for (int i = 0; i < m_volumes.size(); ++i)
        if (FolderPaths::contains(m_volumes.at(i).root, folder) && (best < 0 || m_volumes.at(i).root.size() > m_volumes.at(best).root.size()))
            best = i;
    return best;
}

void DriveComboBox::chooseDrive(int index)
{
    if (!m_list || index < 0 || index >= m_volumes.size())
        return;
    const QString root = m_volumes.at(index).root;
    const QString target = m_lastVisited.value(root, root);
    Reports::guarded(window(), [&] { m_list->setDirectory(target); });
    // After a failure the selector shows the volume of the folder that stayed current.
    setCurrentIndex(volumeIndexOf(m_list->directory()));
}

void DriveComboBox::followFolder()
{
    const QString folder = m_list->directory();
    const int index = volumeIndexOf(folder);
    if (index >= 0)
        m_lastVisited.insert(m_volumes.at(index).root, folder);
    setCurrentIndex(index);
}
