#include "app/drivecombobox.h"

#include <windows.h>
#include <winnetwk.h>

#include <iterator>

namespace {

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
        else
            v.labelUnread = true;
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
} // namespace

const bool DriveComboBox::DriveLetters = true;

QList<DriveComboBox::Volume> DriveComboBox::volumeOf(const QString &folder)
{
    Q_UNUSED(folder); // the drive letters are few, and listed at once
    return driveLetters();
}

QList<DriveComboBox::Volume> DriveComboBox::mountedVolumes(const QString &folder)
{
    Q_UNUSED(folder); // every drive letter is listed, the folder's among them
    return driveLetters();
}
