/*
 * Keeps the drive selector and the folder list in step, in both directions. A user's choice runs
 * through chooseDrive() to the list's setDirectory(); the list's changed() comes back to
 * followFolder(), which remembers the folder for its volume and selects the entry. Item i is
 * always m_volumes.at(i), so setVolumes() replaces both together. Until setDirectoryList() has
 * been called, a choice moves nothing.
 */
#include "app/drivecombobox.h"

#include "app/directorylistbox.h"
#include "app/folderpaths.h"
#include "app/reports.h"

#include <QApplication>
#include <QDir>
#include <QStyle>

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

} // namespace

QString DriveComboBox::entryText(const Volume &volume, bool windowsStyle)
{
    QString head = QDir::toNativeSeparators(volume.root);
    QString label = volume.label;
    QString share = volume.share;
    if (windowsStyle) {
        // "C:/" becomes "c:".
        head = volume.root.left(2).toLower();
        label = label.toLower();
        share = share.toLower();
    }
    // A volume without a label is its path or letter alone: "/ []" would look like a fault.
    // Empty brackets are for a drive letter whose label could not be read.
    const bool bare = label.isEmpty() && !(windowsStyle && volume.labelUnread);
    const QString bracketed = bare ? head : QStringLiteral("%1 [%2]").arg(head, label);
    switch (volume.kind) {
    // A removable volume shows its path or letter alone, even when a label is known.
    case VolumeKind::Removable:
        return head;
    case VolumeKind::Network:
        // The share takes the place of the label: "/mnt/nas" connected to "nas:/pub" reads
        // "/mnt/nas nas:/pub".
        return share.isEmpty() ? bracketed : QStringLiteral("%1 %2").arg(head, share);
    case VolumeKind::Fixed:
    case VolumeKind::Optical:
    case VolumeKind::Ram:
        break;
    }
    return bracketed;
}

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    // activated comes from the user's choice only, not from setCurrentIndex(), so the selection
    // followFolder() makes does not start another folder change.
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
    // Clearing loses the selection, and the first item added becomes current by itself;
    // followFolder() below puts the right one back. m_lastVisited is keyed by root, not index, and
    // so outlives the new list.
    clear();
    for (const Volume &v : volumes)
        addItem(m_showIcons ? iconFor(v.kind) : QIcon(), entryText(v, DriveLetters));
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
    return indexOf(m_volumes, folder);
}

int DriveComboBox::indexOf(const QList<Volume> &volumes, const QString &folder)
{
    // For "/home/pics" both "/" and "/home" match, and the longer "/home" wins. Of equally long
    // roots the earlier stays; -1 means that no volume holds the folder.
    int best = -1;
    for (int i = 0; i < volumes.size(); ++i)
        if (FolderPaths::contains(volumes.at(i).root, folder) && (best < 0 || volumes.at(i).root.size() > volumes.at(best).root.size()))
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
    // A folder on no listed volume is not remembered, and index -1 leaves the selector without a
    // selection.
    if (index >= 0)
        m_lastVisited.insert(m_volumes.at(index).root, folder);
    setCurrentIndex(index);
}
