/*
 * Tests the folder list, the path label and the drive selector, along with the path and mount
 * table functions under them. Folders are built under a TestHome, and widgets are driven by calls,
 * by simulated mouse and key input, or by emitting the selector's signal. Entering a folder also
 * changes the current directory of the process, a state the tests share and several of them check.
 * Failures take two routes: a direct setDirectory throws KestrixError, while a user action ends in
 * a report that ReportRecorder collects. Cases that make no sense on a platform are skipped there.
 */
#include "tests/support/testsupport.h"

#include "app/directorylistbox.h"
#include "app/drivecombobox.h"
#include "app/folderpaths.h"
#include "app/pathlabel.h"
#include "common/kestrixerror.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>


using Kind = DirectoryListBox::EntryKind;
using VolumeKind = DriveComboBox::VolumeKind;

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row.
class TestFolders : public QObject
{
    Q_OBJECT

private slots:
    void entriesOfANestedFolder();
    void enteringAFolder();
    void noOpForEmptyOrSamePath();
    void caseCountsOnLinux();
    void foldersThatCannotBeEntered();
    void unreadableFolder();
    void shortening_data();
    void shortening();
    void pathLabelFitsItsWidth();
    void driveEntryText_data();
    void driveEntryText();
    void driveSelectorFollowsAndRemembers();
    void driveNotReady();
    void mountedVolumesAreReal();
    void mountedVolumesAsQtListsThem();
    void volumeOfTheFolderAlone();
    void mountTableLines_data();
    void mountTableLines();
    void mountLabels();
    void volumeOfTheFolderIsListed_data();
    void volumeOfTheFolderIsListed();
    void windowsDrives();
};

namespace {

// Added to a volume kind in the drive entry table: the drive's label could not be read.
constexpr int Unread = 100;

QStringList texts(const DirectoryListBox &list)
{
    QStringList out;
    for (int i = 0; i < list.entryCount(); ++i)
        out << list.entryText(i);
    return out;
}

} // namespace

void TestFolders::entriesOfANestedFolder()
{
    TestHome home;
    const QString folder = home.makeFolder("a/b");
    // Made out of order, so the list has to sort them; the hidden folder must not show up.
    for (const char *sub : {"zeta", "Alpha", "beta", ".hidden"})
        home.makeFolder(QString("a/b/") + sub);
    QFile(folder + "/file.txt").open(QIODevice::WriteOnly); // files are not listed

    // The first level is the root: "/" here, the drive ("C:\\") on Windows.
    const QString root = folder.startsWith('/') ? QString("/") : folder.left(3);
    DirectoryListBox list;
    list.setDirectory(folder);
    QStringList expected{QDir::toNativeSeparators(root)};
    expected += FolderPaths::levels(folder);
    // Taken before the subfolders are appended, so it is the row of the folder itself. For
    // /tmp/t/a/b the root and four levels make five rows, current is 4 and Alpha is row 5.
    const int current = int(expected.size()) - 1;
    expected += QStringList{"Alpha", "beta", "zeta"};
    QCOMPARE(texts(list), expected);
    for (int i = 0; i < list.entryCount(); ++i)
        QCOMPARE(list.entryKind(i), i < current ? Kind::Above : i == current ? Kind::Current : Kind::Below);
    QCOMPARE(list.entryPath(current), folder);
    QCOMPARE(list.entryPath(current + 1), folder + "/Alpha");
    QCOMPARE(list.entryPath(1), root + FolderPaths::levels(folder).first());
    QCOMPARE(list.currentIndex().row(), current);

    // The root has no level above it, so it is the current entry in row 0.
    list.setDirectory(root);
    QCOMPARE(list.entryKind(0), Kind::Current);
    QCOMPARE(list.entryText(0), QDir::toNativeSeparators(root));
}

void TestFolders::enteringAFolder()
{
    TestHome home;
    const QString folder = home.makeFolder("top");
    home.makeFolder("top/one");
    home.makeFolder("top/two");
    PathLabel label;
    DirectoryListBox list;
    list.resize(145, 137);
    list.setPathLabel(&label);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Connected before the first setDirectory, so the counts below run through the whole test: 1
    // for this call, still 1 after the click, 2 after the double click and 3 after Enter.
    QSignalSpy changed(&list, &DirectoryListBox::changed);

    list.setDirectory(folder);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(label.toolTip(), QDir::toNativeSeparators(folder));

    // A single click only selects; a double click enters.
    const int two = list.entryCount() - 1;
    const QRect rect = list.visualRect(list.model()->index(two, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(list.directory(), folder + "/two");
    QCOMPARE(QDir::currentPath(), folder + "/two");

    // Enter on the selected entry: up one level.
    list.setCurrentIndex(list.model()->index(list.entryCount() - 2, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(list.directory(), folder);
    QCOMPARE(label.toolTip(), QDir::toNativeSeparators(folder));
}

// Paths are compared in cleaned form: a trailing slash or a "/./" still names the same folder and
// gives no signal. An empty path is ignored rather than taken as an error.
void TestFolders::noOpForEmptyOrSamePath()
{
    TestHome home;
    DirectoryListBox list;
    list.setDirectory(home.path());
    QSignalSpy changed(&list, &DirectoryListBox::changed);
    list.setDirectory(QString());
    list.setDirectory(home.path());
    list.setDirectory(home.path() + "/");
    list.setDirectory(home.path() + "/./");
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.directory(), home.path());
}

// Two names that differ only in case are two folders on Linux. Elsewhere just the comparison is
// checked, with both the drive letter and the name in another case.
void TestFolders::caseCountsOnLinux()
{
#ifdef Q_OS_LINUX
    TestHome home;
    const QString lower = home.makeFolder("pics"), upper = home.makeFolder("PICS");
    DirectoryListBox list;
    list.setDirectory(lower);
    QSignalSpy changed(&list, &DirectoryListBox::changed);
    list.setDirectory(upper);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.directory(), upper);
    QVERIFY(!FolderPaths::same(lower, upper));
#else
    QVERIFY(FolderPaths::same("C:/Pics", "c:/pics"));
#endif
}

void TestFolders::foldersThatCannotBeEntered()
{
    TestHome home;
    const QString folder = home.makeFolder("here");
    const QString doomed = home.makeFolder("here/doomed");
    ReportRecorder reports;
    DirectoryListBox list;
    list.setDirectory(folder);
    // Includes "doomed", so the last comparison shows that a failed double click does not rebuild
    // the list, even though the folder is gone by then.
    const QStringList before = texts(list);
    QSignalSpy changed(&list, &DirectoryListBox::changed);

    try {
        list.setDirectory(home.path() + "/never");
        QFAIL("entering a missing folder should fail");
    } catch (const KestrixError &error) {
#ifdef Q_OS_WIN // the system's own text, then the folder
        // The second condition makes sure there is some system text before the folder in brackets.
        QVERIFY2(error.message().endsWith(" (" + QDir::toNativeSeparators(home.path() + "/never") + ")")
                     && !error.message().startsWith(" ("),
                 qPrintable(error.message()));
#else
        QCOMPARE(error.message(), QString("No such file or directory (%1)").arg(home.path() + "/never"));
#endif
    }
    try {
        // Leaves the folder and comes back, to show that the failure above did not leave the list
        // stuck. Both moves emit changed, hence the clear afterwards.
        list.setDirectory(home.configFile().replace("kestrix.conf", "")); // exists
        list.setDirectory(folder);
    } catch (...) {
        QFAIL("entering existing folders should work");
    }
    changed.clear();

    // The entry is still shown, but its folder vanished: double click reports, nothing changes.
    QVERIFY(QDir(doomed).removeRecursively());
    list.resize(145, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect rect = list.visualRect(list.model()->index(list.entryCount() - 1, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    // Nothing is thrown out of the event handler: the double click turns the error into one
    // report.
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
#ifdef Q_OS_WIN
    QVERIFY2(reports.last().text.contains(" (" + QDir::toNativeSeparators(doomed) + ")"), qPrintable(reports.last().text));
#else
    QVERIFY(reports.last().text.startsWith("No such file or directory"));
#endif
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.directory(), folder);
    QCOMPARE(texts(list), before);
    QCOMPARE(QDir::currentPath(), folder);
}

void TestFolders::unreadableFolder()
{
#ifdef Q_OS_WIN
    QSKIP("Wine keeps no access rights on folders, so none can be made unreadable");
#endif
    RUN_WHERE_PERMISSIONS_HOLD();
    TestHome home;
    const QString locked = home.makeFolder("locked");
    // Without the read and execute bits the folder can be neither listed nor entered, though it
    // exists.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    DirectoryListBox list;
    list.setDirectory(home.path());
    QSignalSpy changed(&list, &DirectoryListBox::changed);
    QString message;
    try {
        list.setDirectory(locked);
    } catch (const KestrixError &error) {
        message = error.message();
    }
    // Rights are given back before the first check, because a failing check returns at once and
    // would leave a folder that cannot be cleaned up. If nothing was thrown, message is still
    // empty and the comparison fails.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(message, QString("Permission denied (%1)").arg(locked));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.directory(), home.path());
}

// Whole folders are dropped from the front, one at a time, and "..." stands for them until the
// text fits.
void TestFolders::shortening_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width"); // in characters here
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << "/home/u/pics" << 20 << "/home/u/pics";
    QTest::newRow("exactly fits") << "/home/u/pics" << 12 << "/home/u/pics";
    // The full path has 20 characters, one too many. Replacing "/home" by "/..." gives exactly 19,
    // so a text as wide as the limit still fits.
    QTest::newRow("first folder goes") << "/home/user/pics/2026" << 19 << "/.../user/pics/2026";
    // With only "home" gone the text has 19 characters; with "user" gone too it has 14, which is
    // within 15.
    QTest::newRow("two folders go") << "/home/user/pics/2026" << 15 << "/.../pics/2026";
    QTest::newRow("only the last stays") << "/home/user/pics/2026" << 9 << "/.../2026";
    // The last folder is never cut. "/.../screenshots" has 16 characters, so the leading slash
    // goes as well, and the remaining 15 are returned although the limit is 10.
    QTest::newRow("the root goes too") << "/home/user/pics/screenshots" << 10 << ".../screenshots";
    QTest::newRow("root alone") << "/" << 0 << "/";
}

void TestFolders::shortening()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, shown);
    // The measuring function is passed in, so counting characters makes the results independent of
    // fonts.
    const QString shortened = FolderPaths::shorten(path, [](const QString &s) { return int(s.size()); }, width);
    QCOMPARE(QDir::fromNativeSeparators(shortened), shown);
}

void TestFolders::pathLabelFitsItsWidth()
{
    PathLabel label;
    const QString path = "/home/someone/with/a/rather/long/path/to/the/screenshots";
    label.setPath(path);
    QVERIFY(label.text().endsWith(QDir::toNativeSeparators("/screenshots")));
    QVERIFY(label.text().contains("..."));
    // Where the path is cut depends on the font of the machine, so the test checks the width and
    // both ends of the rule, not an exact text.
    QVERIFY(QFontMetrics(label.font()).horizontalAdvance(label.text()) <= PathLabel::FitWidth);
    QCOMPARE(label.toolTip(), QDir::toNativeSeparators(path));
}

// Fixed and optical volumes show their label in brackets, removable ones never do. A network
// volume shows its share, or its label when no share is known. The Windows form is the drive
// letter without a slash, all in lower case.
void TestFolders::driveEntryText_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("share");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("text");

    QTest::newRow("linux fixed") << "/" << "Root" << "" << int(VolumeKind::Fixed) << false << "/ [Root]";
    QTest::newRow("linux root unlabelled") << "/" << "" << "" << int(VolumeKind::Fixed) << false << "/";
    QTest::newRow("linux fixed unlabelled") << "/srv/Data" << "" << "" << int(VolumeKind::Fixed) << false << "/srv/Data";
    QTest::newRow("linux ram") << "/tmp" << "" << "" << int(VolumeKind::Ram) << false << "/tmp";
    QTest::newRow("linux optical") << "/media/cdrom" << "Backup 2026" << "" << int(VolumeKind::Optical) << false << "/media/cdrom [Backup 2026]";
    QTest::newRow("linux removable") << "/media/u/USB" << "STICK" << "" << int(VolumeKind::Removable) << false << "/media/u/USB";
    QTest::newRow("linux nfs") << "/mnt/Pics" << "" << "nas:/export/Pics" << int(VolumeKind::Network) << false << "/mnt/Pics nas:/export/Pics";
    QTest::newRow("linux smb no share") << "/mnt/s" << "Lbl" << "" << int(VolumeKind::Network) << false << "/mnt/s [Lbl]";
    QTest::newRow("linux smb nothing known") << "/mnt/s" << "" << "" << int(VolumeKind::Network) << false << "/mnt/s";
    QTest::newRow("windows fixed") << "C:/" << "SYSTEM" << "" << int(VolumeKind::Fixed) << true << "c: [system]";
    QTest::newRow("windows fixed unlabelled") << "D:/" << "" << "" << int(VolumeKind::Fixed) << true << "d:";
    // A label that could not be read gives empty brackets, unlike the row above, where the drive
    // is known to have none and shows just its letter.
    QTest::newRow("windows empty cd, label unread") << "E:/" << "" << "" << int(VolumeKind::Optical) + Unread << true << "e: []";
    QTest::newRow("windows network, nothing read") << "Y:/" << "" << "" << int(VolumeKind::Network) + Unread << true << "y: []";
    QTest::newRow("windows removable") << "A:/" << "FLOPPY" << "" << int(VolumeKind::Removable) << true << "a:";
    QTest::newRow("windows network") << "Z:/" << "" << "\\\\Server\\Share" << int(VolumeKind::Network) << true << "z: \\\\server\\share";
}

void TestFolders::driveEntryText()
{
    QFETCH(QString, root);
    QFETCH(QString, label);
    QFETCH(QString, share);
    QFETCH(int, kind);
    QFETCH(bool, windows);
    QFETCH(QString, text);
#ifdef Q_OS_WIN
    // The opposite does not hold: rows in the Windows form run on every platform, as the form is
    // chosen by an argument.
    if (!windows)
        QSKIP("a mount path entry is never shown on Windows");
#endif
    QCOMPARE(DriveComboBox::entryText({root, label, share, VolumeKind(kind % Unread), kind >= Unread}, windows), text);
}

void TestFolders::driveSelectorFollowsAndRemembers()
{
    TestHome home;
    const QString root = home.path().startsWith('/') ? QString("/") : home.path().left(3); // "C:/" on Windows
    const QString a = home.makeFolder("volA"), b = home.makeFolder("volB");
    home.makeFolder("volA/sub");
    home.makeFolder("volB/deep");
    ReportRecorder reports;
    DirectoryListBox list;
    DriveComboBox drives;
    // The volumes are nested: volA and volB both lie under the root, so the longest matching root
    // has to win. For volA/sub that is row 1, not row 0.
    drives.setVolumes({{root, "", "", VolumeKind::Fixed}, {a, "A", "", VolumeKind::Fixed}, {b, "", "", VolumeKind::Removable}});
    list.setDirectory(a + "/sub");
    drives.setDirectoryList(&list);
    QCOMPARE(drives.currentIndex(), 1);
#ifdef Q_OS_WIN // Windows entries show the drive letter of the volume's root
    QCOMPARE(drives.itemText(1), a.left(2).toLower() + " [a]");
#else
    QCOMPARE(drives.itemText(1), a + " [A]");
#endif
    QCOMPARE(drives.volumeIndexOf(a + "x"), 0); // a sibling with a longer name is not on volA

    QSignalSpy changed(&list, &DirectoryListBox::changed);
    drives.setCurrentIndex(2);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // test emits it itself.
    emit drives.activated(2);
    QCOMPARE(list.directory(), b); // never visited: its root
    list.setDirectory(b + "/deep");
    QCOMPARE(drives.currentIndex(), 2);
    emit drives.activated(1);
    // This folder was entered before the selector was attached to the list, and is remembered all
    // the same.
    QCOMPARE(list.directory(), a + "/sub"); // the last folder visited there
    emit drives.activated(2);
    QCOMPARE(list.directory(), b + "/deep");
    // One change each for volB, volB/deep, volA/sub and volB/deep again.
    QCOMPARE(changed.count(), 4);
    QVERIFY(reports.empty());
}

void TestFolders::driveNotReady()
{
    TestHome home;
    const QString root = home.path().startsWith('/') ? QString("/") : home.path().left(3); // "C:/" on Windows
    ReportRecorder reports;
    DirectoryListBox list;
    DriveComboBox drives;
    // Never created, so it behaves like a drive without a disc.
    const QString absent = home.path() + "/cdrom";
    drives.setVolumes({{root, "", "", VolumeKind::Fixed}, {absent, "", "", VolumeKind::Optical}});
    list.setDirectory(home.path());
    drives.setDirectoryList(&list);
    QSignalSpy changed(&list, &DirectoryListBox::changed);
    // Moves the selector first, as a user's choice would; otherwise the index 0 expected at the
    // end would prove nothing.
    drives.setCurrentIndex(1);
    emit drives.activated(1);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.directory(), home.path());
    QCOMPARE(drives.currentIndex(), 0); // back on the volume of the current folder
}

void TestFolders::mountedVolumesAreReal()
{
    // Whatever this machine mounts, the list holds no system mounts, only folders, in path
    // order, and the volume of the current folder, even in a chroot whose root is no mount.
    const QList<DriveComboBox::Volume> volumes = DriveComboBox::mountedVolumes(QDir::currentPath());
    QVERIFY(!volumes.isEmpty());
    for (int i = 0; i < volumes.size(); ++i) {
        QVERIFY(QFileInfo(volumes[i].root).isDir());
        for (const char *system : {"/proc", "/sys", "/dev"})
            QVERIFY2(!volumes[i].root.startsWith(system), qPrintable(volumes[i].root));
        // Strictly ascending, so no root is listed twice either.
        if (i > 0)
            QVERIFY(volumes[i - 1].root < volumes[i].root);
    }
    DriveComboBox drives;
    drives.setVolumes(volumes);
    QVERIFY(drives.volumeIndexOf(QDir::currentPath()) >= 0);
}

void TestFolders::mountedVolumesAsQtListsThem()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows selector lists drive letters, not a mount table");
#else
    // One read of the table gives the volumes Qt's list (which reads it again for each
    // volume) gives, with their labels.
    QList<MountTable::Mount> qts;
    // Qt's mounts go through the same volumesOf as the program's own, so a difference can only
    // come from reading the table or the labels. The empty folder keeps volumesOf from adding a
    // volume for it.
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
        qts.append({info.rootPath(), info.device(), info.fileSystemType(), info.name()});
    const QList<DriveComboBox::Volume> ours = DriveComboBox::mountedVolumes(QString());
    // In a chroot whose root is no mount of its own, the only mounts are system ones and
    // both lists are empty; the comparison holds there too.
    QCOMPARE(ours.size(), DriveComboBox::volumesOf(qts, QString()).size());
    QVERIFY(ours == DriveComboBox::volumesOf(qts, QString()));
#endif
}

void TestFolders::volumeOfTheFolderAlone()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows selector lists every drive letter at once");
#else
    // What the window shows before its first frame is the folder's entry of the whole list.
    TestHome home;
    for (const QString &folder : {QDir::currentPath(), home.path(), QStringLiteral("/")}) {
        const QList<DriveComboBox::Volume> all = DriveComboBox::mountedVolumes(folder);
        // volumeOf must find the same entry without the whole list, label included, and return it
        // as a list of one.
        const int index = DriveComboBox::indexOf(all, folder);
        QVERIFY(index >= 0);
        QVERIFY(DriveComboBox::volumeOf(folder) == QList<DriveComboBox::Volume>{all.at(index)});
    }
#endif
}

void TestFolders::mountTableLines_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QList<MountTable::Mount>>("mounts");
    QTest::newRow("plain") << QByteArray("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n")
                           << QList<MountTable::Mount>{{"/", "/dev/sda1", "ext4", ""}};
    // Any number of optional fields may stand before the lone dash, so the type and the device are
    // found by the dash and not by counting. The folder is the fifth field, /mnt/parent, not the
    // fourth.
    QTest::newRow("optional fields") << QByteArray("36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:7 - ext3 /dev/root rw\n")
                                     << QList<MountTable::Mount>{{"/mnt/parent", "/dev/root", "ext3", ""}};
    // An escape is a backslash and exactly three octal digits: \040 is a space, so "sdb\0401"
    // becomes "sdb 1", and \134 is a backslash that is not read again together with the x after
    // it. The incomplete "\04" stays as it is. The second line also has no line end and still
    // counts.
    QTest::newRow("escapes") << QByteArray("40 22 0:40 / /media/My\\040Disk\\134x rw - vfat /dev/sdb\\0401 rw\n"
                                           "41 22 0:41 / /mnt/\\04 rw - tmpfs tmpfs rw")
                             << QList<MountTable::Mount>{{"/media/My Disk\\x", "/dev/sdb 1", "vfat", ""},
                                                         {"/mnt/\\04", "tmpfs", "tmpfs", ""}};
    QTest::newRow("UTF-8 path") << QByteArray("50 22 0:50 / /media/\xe7\x85\xa7\xe7\x89\x87 rw - exfat /dev/sdc1 rw\n")
                                << QList<MountTable::Mount>{{"/media/照片", "/dev/sdc1", "exfat", ""}};
    // Empty lines, lines without a dash and lines that end at the dash are skipped, and reading
    // goes on with the next one.
    QTest::newRow("not a mount's") << QByteArray("\ngarbage\n22 1 8:1 / / rw no dash here\n23 1 8:1 / /x rw -\n"
                                                 "24 1 8:1 / /y rw - nfs4 srv:/e rw\n")
                                   << QList<MountTable::Mount>{{"/y", "srv:/e", "nfs4", ""}};
}

void TestFolders::mountTableLines()
{
#ifdef Q_OS_WIN
    QSKIP("no mount table on Windows");
#else
    QFETCH(QByteArray, table);
    QFETCH(QList<MountTable::Mount>, mounts);
    QCOMPARE(MountTable::parse(table), mounts);
#endif
}

void TestFolders::mountLabels()
{
#ifdef Q_OS_WIN
    QSKIP("no mount table on Windows");
#else
    // Each device's label from its link, through links to links; a mount of no device
    // has none, whatever its name.
    TestHome home;
    const QString links = home.makeFolder("by-label");
    // The name of a link is the label, with special bytes written as \x and two hex digits. They
    // are decoded as UTF-8: \x20 is the space and the last three bytes make one character.
    QVERIFY(QFile::link("/dev/null", links + "/Holiday\\x20\\xe7\\x85\\xa7"));
    QVERIFY(QFile::link("/dev/zero", home.path() + "/zero"));
    QVERIFY(QFile::link(home.path() + "/zero", links + "/ZERO"));
    QVERIFY(QFile::link("/dev/full", links + "/tmpfs"));
    // Both the link's target and the mount's device are resolved before they are compared, so
    // /dev/../dev/zero matches the link that reaches /dev/zero through another link. /dev/random
    // has no link and keeps its empty label.
    const QList<MountTable::Mount> mounts{{"/a", "/dev/null", "vfat", ""}, {"/b", "/dev/../dev/zero", "ext4", ""},
                                          {"/c", "/dev/random", "ext4", ""}, {"/d", "tmpfs", "tmpfs", ""}};
    QList<MountTable::Mount> labelled = mounts;
    labelled[0].label = "Holiday 照";
    labelled[1].label = "ZERO";
    QCOMPARE(MountTable::withLabels(mounts, links), labelled);
    // A missing folder of links is no error: the mounts come back unchanged.
    QCOMPARE(MountTable::withLabels(mounts, home.path() + "/none"), mounts);
#endif
}

void TestFolders::volumeOfTheFolderIsListed_data()
{
    QTest::addColumn<QString>("keep"); // which mounts of this machine's table are left
    QTest::newRow("no mount table") << "none";
    QTest::newRow("no mount holds the folder") << "not holding";
    QTest::newRow("only system mounts") << "system";
}

void TestFolders::volumeOfTheFolderIsListed()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows selector lists every drive letter, not a mount table");
#else
    QFETCH(QString, keep);
    TestHome home;
    const QString folder = home.makeFolder("pics");
    QList<MountTable::Mount> mounts;
    for (const MountTable::Mount &mount : MountTable::read()) {
        const QString &root = mount.root;
        // For "none" neither condition holds and the list stays empty. "not holding" drops each
        // mount that contains the folder, the root among them, and "system" keeps just mounts that
        // volumesOf leaves out.
        if ((keep == "not holding" && !FolderPaths::contains(root, folder))
            || (keep == "system" && (root.startsWith("/proc") || root.startsWith("/sys") || root.startsWith("/dev"))))
            mounts << mount;
    }

    // The root is listed as a fixed volume with no label, beside what the table gives.
    const QList<DriveComboBox::Volume> volumes = DriveComboBox::volumesOf(mounts, folder);
    // With an empty folder volumesOf adds nothing, which gives the table's own volumes to compare
    // with. The root goes in front because the list is in path order.
    QList<DriveComboBox::Volume> expected = DriveComboBox::volumesOf(mounts, QString());
    QVERIFY(std::none_of(expected.cbegin(), expected.cend(), [](const auto &v) { return v.root == "/"; }));
    expected.prepend({"/", "", "", VolumeKind::Fixed});
    QVERIFY(volumes == expected);

    ReportRecorder reports;
    DirectoryListBox list;
    list.setDirectory(folder);
    DriveComboBox drives;
    drives.setVolumes(volumes);
    drives.setDirectoryList(&list);
    // The added root is a full entry: the selector finds the folder on it and shows it without a
    // report.
    QCOMPARE(drives.currentIndex(), 0);
    QCOMPARE(drives.currentText(), QString("/"));
    QVERIFY(reports.empty());
#endif
}

void TestFolders::windowsDrives()
{
#ifndef Q_OS_WIN
    QSKIP("drive letters are Windows's");
#else
    // Wine maps C: to its prefix and Z: to the Linux root, both fixed drives.
    const QList<DriveComboBox::Volume> volumes = DriveComboBox::mountedVolumes();
    QStringList roots;
    for (const DriveComboBox::Volume &v : volumes)
        roots << v.root;
    QVERIFY2(roots.contains("C:/") && roots.contains("Z:/"), qPrintable(roots.join(' ')));
    QVERIFY(roots.indexOf("C:/") < roots.indexOf("Z:/"));
    DriveComboBox drives;
    drives.setVolumes(volumes);
    for (int i = 0; i < volumes.size(); ++i) {
        const QString text = drives.itemText(i);
        // The whole entry is in lower case, label included.
        QCOMPARE(text, text.toLower());
        QVERIFY2(text.startsWith(volumes[i].root.left(2).toLower()), qPrintable(text));
        // The label in brackets; a drive without one is its letter alone, and one whose
        // label could not be read has empty brackets.
        if (volumes[i].kind == DriveComboBox::VolumeKind::Fixed)
            QVERIFY2(QRegularExpression(volumes[i].label.isEmpty() && !volumes[i].labelUnread ? "^[a-z]:$" : "^[a-z]: \\[.*\\]$")
                         .match(text).hasMatch(),
                     qPrintable(text));
    }
    QCOMPARE(volumes[roots.indexOf("C:/")].kind, DriveComboBox::VolumeKind::Fixed);
    QCOMPARE(drives.itemText(int(roots.indexOf("C:/"))), QString("c:")); // Wine's C: has no label
#endif
}

// Widgets need a QApplication, which this macro creates. The class is declared in a .cpp file, so
// its moc output has to be included at the end.
QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
