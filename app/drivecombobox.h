#pragma once

#include "app/mounttable.h"

#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QList>

class DirectoryListBox;

// The drive selector: one entry a volume, linked to the folder list. Choosing a
// volume moves the folder list to the last folder visited on it, else its root.
class DriveComboBox : public QComboBox
{
    Q_OBJECT

public:
    enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

    struct Volume
    {
        QString root;  // "/media/usb", or "C:/" on Windows
        QString label; // the volume label, possibly empty
        QString share; // what a network volume is connected to, possibly empty
        VolumeKind kind = VolumeKind::Fixed;
        bool labelUnread = false; // the drive gave no label (not ready, or not ours to read)

        bool operator==(const Volume &) const = default;
    };

    // True where the entries are drive letters (Windows), false where they are mounts.
    static const bool DriveLetters;

    // The entry as shown: on Windows "c: [label]" in lower case, the brackets empty when
    // the label cannot be read; elsewhere the mount path as it is, then the label in
    // brackets or the share, and nothing after it when there is neither.
    static QString entryText(const Volume &volume, bool windowsStyle);

    // The mounted volumes a user saves to, in path order; no pseudo file systems. When
    // none of them holds `folder` (a root that is not a mount, as in a chroot), the volume
    // that does is listed too, as a fixed one whose label cannot be read.
    static QList<Volume> mountedVolumes(const QString &folder = QDir::currentPath());

    // The volume that holds `folder` alone, as mountedVolumes() lists it, from the mounts above
    // it: what the window shows before its first frame (on Windows every drive letter).
    static QList<Volume> volumeOf(const QString &folder);

    // The same from the given mount table; an empty folder adds nothing. Not on
    // Windows, where the entries are the drive letters (drivecombobox_unix.cpp).
    static QList<Volume> volumesOf(const QList<MountTable::Mount> &mounts, const QString &folder);

    explicit DriveComboBox(QWidget *parent = nullptr);

    void setDirectoryList(DirectoryListBox *list);
    void setVolumes(const QList<Volume> &volumes);

    // Entries have their kind's icon from now on. Until then they have none: the icon
    // theme is looked up the first time, which costs a quarter of the window's start-up.
    void showIcons();

    // The volume that holds a folder: the one with the longest root above it.
    int volumeIndexOf(const QString &folder) const;
    static int indexOf(const QList<Volume> &volumes, const QString &folder);

private:
    void chooseDrive(int index);
    void followFolder();

    bool m_showIcons = false;
    QList<Volume> m_volumes;
    QHash<QString, QString> m_lastVisited; // volume root -> last folder on it
    DirectoryListBox *m_list = nullptr;
};
