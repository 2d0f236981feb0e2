/*
 * Drives the real main window with simulated clicks and key presses, then checks that the window,
 * the stored configuration and the files on disk agree on the save folder, the file name and the
 * counter. Each test first builds a TestHome, writes any configuration it needs, and only then
 * constructs TForm_Main, because the window takes its folder, name and counter from there at
 * start-up. A ReportRecorder set up before the window collects the messages shown to the user, so
 * start-up messages count too. A restart is played by constructing a second window over the same
 * home.
 */
#include "tests/support/testsupport.h"

#include "app/directorylistbox.h"
#include "app/drivecombobox.h"
#include "app/pathlabel.h"
#include "common/kestrixerror.h"
#include "target/savetarget.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

namespace {

// Enters a folder the folder list shows, as a user would: Enter on its entry.
bool enterByKeyboard(DirectoryListBox *list, const QString &folder)
{
    // An empty list or a folder not listed ends with row equal to entryCount(), and the helper
    // returns false without sending a key.
    int row = 0;
    while (row < list->entryCount() && list->entryPath(row) != folder)
        ++row;
    if (row == list->entryCount())
        return false;
    // Return acts on the current entry, so the entry has to be made current before the key is
    // sent.
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    return list->directory() == folder;
}

} // namespace

class TestSaveTarget : public QObject
{
    Q_OBJECT

private slots:
    void desktopButtonMovesToTheDesktop();
    void desktopButtonWhenAlreadyThere();
    void desktopButtonWithoutADesktop();
    void folderChangeIsStored();
    void everyKeystrokeStoresTheName();
    void emptiedName();
    void sameNameAgainRestartsNumbering();
    void startingKeepsTheStoredCounter();
    void failedNameWriteKeepsTheCounter();
    void choicesSurviveARestart();
    void leftoverSavesGoWhenTheFolderIsChosen();
};

void TestSaveTarget::desktopButtonMovesToTheDesktop()
{
    TestHome home;
    const QString desktop = home.makeFolder("Desktop");
    ReportRecorder reports;
    TForm_Main form;
    // The spy is attached after construction, so folder changes made while the window starts are
    // not counted.
    QSignalSpy changed(form.DirectoryListBox1, &DirectoryListBox::changed);
    QTest::mouseClick(form.ButtonDesktop, Qt::LeftButton);
    QVERIFY(reports.empty());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form.DirectoryListBox1->directory(), desktop);
    QCOMPARE(form.LabelPath->toolTip(), QDir::toNativeSeparators(desktop));
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), desktop);
    QVERIFY(filesIn(desktop).isEmpty()); // it chooses, it does not capture
}

void TestSaveTarget::desktopButtonWhenAlreadyThere()
{
    TestHome home;
    const QString desktop = home.makeSaveFolder("Desktop");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(form.DirectoryListBox1->directory(), desktop);
    // Wiping the configuration after the window has read it removes the stored folder. The value
    // found after the click can then only have been written by that click, and with no changed
    // signal it cannot have come from a folder change.
    home.writeConfig("[General]\n");
    QSignalSpy changed(form.DirectoryListBox1, &DirectoryListBox::changed);
    QTest::mouseClick(form.ButtonDesktop, Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), desktop); // written by the button itself
    QVERIFY(reports.empty());
}

void TestSaveTarget::desktopButtonWithoutADesktop()
{
    TestHome home; // no Desktop folder in this home
    // The stored folder is gone: the window says so, and keeps it stored.
    const QString gone = home.path() + "/gone";
    // Backslash is the escape character in an INI file, so each one in a Windows path is doubled.
    // Paths with forward slashes pass through unchanged.
    home.writeConfig("[General]\nsnappath=" + QDir::toNativeSeparators(gone).toUtf8().replace('\\', "\\\\") + "\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(form.findChild<QLabel *>("LabelFolderNotice"));
    const QString here = form.DirectoryListBox1->directory(); // where captures go meanwhile
    QSignalSpy changed(form.DirectoryListBox1, &DirectoryListBox::changed);
    QTest::mouseClick(form.ButtonDesktop, Qt::LeftButton);
    // Told why; nothing chosen, nothing stored, the notice still up.
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, SaveTarget::noDesktopText());
    QVERIFY(reports.last().text.contains(QString::fromUtf8("桌面")));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(form.DirectoryListBox1->directory(), here);
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), gone);
    QVERIFY(form.findChild<QLabel *>("LabelFolderNotice"));
}

void TestSaveTarget::folderChangeIsStored()
{
    TestHome home;
    const QString pics = home.makeFolder("pics");
    ReportRecorder reports;
    TForm_Main form;
    // The folder is set from code, without a click or key, so the storing has to follow the list's
    // own change and not one particular input.
    form.DirectoryListBox1->setDirectory(pics);
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), pics);
    form.DirectoryListBox1->setDirectory("/");
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), QString("/"));
    QVERIFY(reports.empty());
}

void TestSaveTarget::everyKeystrokeStoresTheName()
{
    TestHome home;
    home.writeConfig("[General]\njishu=9\n");
    ReportRecorder reports;
    TForm_Main form;
    // The counter holds the last number used, not the next one: with 9 stored, the next capture
    // would be number 10.
    QCOMPARE(form.counter(), 9);
    // Clearing the field is already a rename: it stores the empty name and sets the counter to 0
    // before any key is typed.
    form.EditSnapName->clear();
    QCOMPARE(form.counter(), 0);
    QCOMPARE(home.configValue("snapname"), QString());
    QString typed;
    for (char key : QByteArray("abc")) {
        QTest::keyClick(form.EditSnapName, key);
        typed += QLatin1Char(key);
        QCOMPARE(home.configValue("snapname"), typed); // stored at once, every keystroke
        QCOMPARE(form.counter(), 0);
    }
    QCOMPARE(home.configValue("jishu"), QString("0")); // the new series starts at 1, also after a restart
    QVERIFY(reports.empty());

    TForm_Main again;
    QCOMPARE(home.configValue("jishu"), QString("0"));
    QVERIFY(captureAndWait(again));
    QCOMPARE(filesIn(home.path()), QStringList{"abc1.jpg"});
    QVERIFY(reports.empty());
}

void TestSaveTarget::startingKeepsTheStoredCounter()
{
    // The stored name, shown at start-up, is no rename.
    TestHome home;
    // With 57 stored, a window that took its own filling of the name field for a rename would save
    // report1.jpg instead of report58.jpg.
    home.writeConfig("[General]\nsnapname=report\njishu=57\n");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(form.EditSnapName->text(), QString("report"));
    QCOMPARE(home.configValue("jishu"), QString("57"));
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), QStringList{"report58.jpg"});
    QVERIFY(reports.empty());
}

void TestSaveTarget::emptiedName()
{
    TestHome home;
    home.writeConfig("[General]\njishu=4\n");
    ReportRecorder reports;
    TForm_Main form;
    form.EditSnapName->selectAll();
    QTest::keyClick(form.EditSnapName, Qt::Key_Delete);
    // The key has to exist with an empty value; comparing the value alone might not tell that from
    // a missing key.
    QVERIFY(home.hasConfigValue("snapname"));
    QCOMPARE(home.configValue("snapname"), QString());
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), QStringList{"1.jpg"});
    QVERIFY(reports.empty());

    // A stored empty name must come back empty, not as the default name, and the one capture has
    // left the counter at 1.
    TForm_Main again;
    QCOMPARE(again.EditSnapName->text(), QString());
    QCOMPARE(again.counter(), 1);
}

void TestSaveTarget::sameNameAgainRestartsNumbering()
{
    TestHome home;
    home.writeConfig("[General]\nsnapname=kxshot\njishu=5\n");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(form.counter(), 5);
    // Each edit counts as a rename, even though the text ends up as it began. The series restarts,
    // so the next file is number 1 and not 6.
    form.EditSnapName->clear();
    QTest::keyClicks(form.EditSnapName, "kxshot");
    QCOMPARE(form.counter(), 0);
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QCOMPARE(home.configValue("jishu"), QString("1"));
}

void TestSaveTarget::failedNameWriteKeepsTheCounter()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    TestHome home;
    home.writeConfig("[General]\njishu=5\n");
    ReportRecorder reports;
    TForm_Main form;
    // A directory in place of the configuration file makes the write fail. This has to happen
    // after the window has read the counter 5, and the file must go first because mkpath cannot
    // create a directory over it.
    QFile::remove(home.configFile());
    QDir().mkpath(home.configFile());
    QTest::keyClick(form.EditSnapName, Qt::Key_X);
    QCOMPARE(reports.all().size(), 1);
    QVERIFY2(reports.last().text.startsWith("设置没能写入配置文件 ")
                 && reports.last().text.endsWith("Failed to set data for 'snapname'"),
             qPrintable(reports.last().text));
    // The counter is reset only once the new name is stored. After a failed write the old count of
    // 5 stays in force.
    QCOMPARE(form.counter(), 5);

    // Called directly, storeName throws and leaves the caller's counter alone; in the window the
    // same failure ends as one report.
    std::int32_t counter = 7;
    QVERIFY_THROWS_EXCEPTION(KestrixError, SaveTarget::storeName("y", counter));
    QCOMPARE(counter, 7);
}

void TestSaveTarget::choicesSurviveARestart()
{
    TestHome home;
    const QString pics = home.makeFolder("pics");
    home.makeFolder("elsewhere");
    ReportRecorder reports;
    {
        TForm_Main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(enterByKeyboard(form.DirectoryListBox1, pics));
        form.EditSnapName->clear();
        QTest::keyClicks(form.EditSnapName, "shot");
        QVERIFY(captureAndWait(form));
        QVERIFY(captureAndWait(form));
        QVERIFY(form.close());
    }
    // A different working directory shows that the folder comes from the configuration and not
    // from where the program was started.
    QDir::setCurrent(home.path() + "/elsewhere"); // started again from another folder
    TForm_Main form;
    QCOMPARE(form.DirectoryListBox1->directory(), pics);
    QCOMPARE(form.EditSnapName->text(), QString("shot"));
    // The first window saved numbers 1 and 2, so this capture must continue with 3.
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(filesIn(pics), (QStringList{"shot1.jpg", "shot2.jpg", "shot3.jpg"}));
    QCOMPARE(QDir::fromNativeSeparators(form.Label2->text()), pics + "/shot3.jpg");
}

void TestSaveTarget::leftoverSavesGoWhenTheFolderIsChosen()
{
    // What a copy killed while saving leaves: an old temporary file. A young one may be
    // another copy's save in progress.
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    const QString desktop = home.makeFolder("Desktop");
    const QString listed = home.makeFolder("listed");
    const QString drive = home.makeFolder("drive");
    const auto leave = [](const QString &folder, const char *name, std::chrono::seconds age) {
        const QString path = folder + "/" + name;
        // The age is set after writing, since writing would renew the file's time. If the write
        // fails, setAge is not called and the result is false.
        return writeFile(path, "part of a JPEG") && setAge(path, age);
    };
    for (const QString &folder : {pics, desktop, listed, drive}) {
        // Two hours counts as left over and ten minutes as possibly in use, so the age limit must
        // lie between them.
        QVERIFY(leave(folder, ".kestrix-OldOne.part", std::chrono::hours(2)));
        QVERIFY(leave(folder, ".kestrix-Young1.part", std::chrono::minutes(10)));
    }
    const QStringList young{".kestrix-Young1.part"};

    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(form.DirectoryListBox1->directory(), pics);
    QVERIFY(captureAndWait(form)); // the first capture sweeps its folder beside it
    // The sweep runs beside the capture and may finish after it, so the folder is polled for up to
    // ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(filesIn(pics), young + QStringList{"kxshot1.jpg"}, 10000);
    QCOMPARE(filesIn(desktop).size(), 2); // not yet the save folder

    QTest::mouseClick(form.ButtonDesktop, Qt::LeftButton);
    // No polling here: when the click returns, the old file must already be gone.
    QCOMPARE(filesIn(desktop), young);

    // The list is moved to the parent first, because enterByKeyboard can only enter a folder that
    // is currently listed.
    form.DirectoryListBox1->setDirectory(home.path());
    QVERIFY(enterByKeyboard(form.DirectoryListBox1, listed));
    QCOMPARE(filesIn(listed), young);

    using VolumeKind = DriveComboBox::VolumeKind;
    const QString root = QStorageInfo(home.path()).rootPath();
    // Plain folders stand in for drives, so the test needs no second volume. The first entry is
    // the root of the volume holding the home, which makes it the current one; one Down key then
    // picks the second.
    form.DriveComboBox1->setVolumes({{root, "", "", VolumeKind::Fixed}, {drive, "", "", VolumeKind::Removable}});
    QCOMPARE(form.DriveComboBox1->currentIndex(), 0);
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down); // as a user picks the next drive
    QCOMPARE(form.DirectoryListBox1->directory(), drive);
    QCOMPARE(filesIn(drive), young);
    QVERIFY(reports.empty());
}

// The Q_OBJECT class is defined in this .cpp file, so its generated moc code has to be included
// after it, or the program would not link.
QTEST_MAIN(TestSaveTarget)
#include "tst_savetarget.moc"
