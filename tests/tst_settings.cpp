/*
 * Checks how the main window loads its folder, file name and capture counter from the settings
 * store, and how it writes them back. Tests that open a window build a TestHome first, write any
 * stored values into it, start a ReportRecorder and only then construct TForm_Main, because the
 * load runs during construction and its result is fixed by then. After that they compare the
 * window's fields, the recorded reports and the stored values. Unusable values fall into three
 * groups: some stop the load, a bad counter becomes zero, and an unavailable folder is replaced
 * for the time being. The remaining tests call SettingsStore or CaptureCounter directly and expect
 * a KestrixError on failure.
 */
#include "tests/support/testsupport.h"

#include "app/directorylistbox.h"
#include "common/kestrixerror.h"
#include "settings/capturecounter.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the suffix, which then runs once per row, so the
// column names and types in the two must match. The class has no fields, so nothing is handed from
// one test to the next through it.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void firstRunCreatesEmptyStore();
    void storedValuesApplied();
    void emptyFolderIgnored();
    void sameFolderRunsNoChangeHandler();
    void badValuesStopTheLoad_data();
    void badValuesStopTheLoad();
    void badCounterCountsAsZero_data();
    void badCounterCountsAsZero();
    void unavailableFolderKeepsTheRest_data();
    void unavailableFolderKeepsTheRest();
    void longPathsInTheFolderNotice();
    void unwritableStoreReportsTheValue();
    void readOnlyStoreFile();
    void registryHoldsStrings();
    void counterText_data();
    void counterText();
};

void TestSettings::firstRunCreatesEmptyStore()
{
    // Must come before the window: the next check needs a home in which no store exists yet, and
    // constructing the window is what creates one.
    TestHome home;
    QVERIFY(!home.storeExists());
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QVERIFY(home.storeExists());
#ifndef Q_OS_WIN
    // The store exists but holds no bytes: the defaults checked below are used without being
    // written.
    QCOMPARE(QFileInfo(home.configFile()).size(), 0);
#endif
    QCOMPARE(form.DirectoryListBox1->directory(), home.path());
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    QCOMPARE(form.counter(), 0);
    QVERIFY(form.pos() != TForm_Main::DesignPosition); // centred
}

void TestSettings::storedValuesApplied()
{
    TestHome home;
    const QString folder = home.makeFolder("pics/Shots");
    home.writeConfig("[General]\nsnappath=" + folder.toUtf8() + "\nsnapname=屏幕\njishu=17\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QCOMPARE(form.DirectoryListBox1->directory(), folder);
    // Loading the folder also moves the process's working directory there, so relative paths
    // follow the list box.
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(form.EditSnapName->text(), QString("屏幕"));
    // The name's change handler ran during the load; the counter was read after it.
    QCOMPARE(form.counter(), 17);
    // Loading must leave the store as it was. Setting the name field runs its change handler, so a
    // counter reset or a changed name written by that handler would show up here.
    QCOMPARE(home.configValue("jishu"), QString("17"));
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), folder);
    QCOMPARE(home.configValue("snapname"), QString("屏幕"));
}

void TestSettings::emptyFolderIgnored()
{
    TestHome home;
    // An empty folder value counts as no folder: no report, the start folder stays, and the load
    // goes on to the counter, which is why 3 is expected.
    home.writeConfig("[General]\nsnappath=\njishu=3\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QCOMPARE(form.DirectoryListBox1->directory(), home.path());
    QCOMPARE(form.counter(), 3);
}

void TestSettings::sameFolderRunsNoChangeHandler()
{
#ifdef Q_OS_WIN
    QSKIP("the registry keeps no text layout that would show a rewrite, and folder names ignore case on Windows");
#endif
    TestHome home;
    // Written in a layout QSettings would not write: any write shows as a rewrite.
    const QByteArray content = "[General]\nsnappath = " + home.path().toUtf8() + "\n";
    // QSettings writes key=value without spaces around the equals sign, so the spaces in this
    // content vanish on any rewrite and the byte comparison below fails.
    home.writeConfig(content);
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QCOMPARE(readFile(home.configFile()), content);

    // The folder differs only in case: on Linux that is another folder.
    const QString upper = home.makeFolder("Case");
    home.makeFolder("case");
    home.writeConfig("[General]\nsnappath=" + QString(home.path() + "/case").toUtf8() + "\n");
    TForm_Main second;
    QCOMPARE(second.DirectoryListBox1->directory(), home.path() + "/case");
    QVERIFY(upper != second.DirectoryListBox1->directory());
}

void TestSettings::badValuesStopTheLoad_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("name"); // the name field after the load

    // QSettings reads an unquoted comma as a list separator, so this value arrives as a string
    // list and not as text. The valid jishu=4 after it must stay unread: the test expects the
    // counter to be 0.
    QTest::newRow("name a list") << QByteArray("snapname=a, b\njishu=4") << "Invalid data type for 'snapname'" << "kxshot";
    // The @ByteArray and @Variant prefixes are QSettings' notation for values that are not plain
    // strings. The load takes only strings, even where the content could be converted to one.
    QTest::newRow("name binary") << QByteArray("snapname=@ByteArray(ab)") << "Invalid data type for 'snapname'" << "kxshot";
    QTest::newRow("jishu a number variant") << QByteArray("jishu=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << "Invalid data type for 'jishu'" << "kxshot";
}

void TestSettings::badValuesStopTheLoad()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, report);
    QFETCH(QString, name);

    TestHome home;
    home.writeConfig("[General]\n" + config + "\n");
    ReportRecorder reports;
    TForm_Main form;
    // Exactly one report: the first value of a wrong type ends the load, so later values can't add
    // reports of their own.
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, report);
    QCOMPARE(form.EditSnapName->text(), name);
    QCOMPARE(form.counter(), 0);
    // Centring comes after the load. A window still at its design position shows that the rest of
    // the start-up was skipped, unlike with a bad counter, where it is centred all the same.
    QCOMPARE(form.pos(), TForm_Main::DesignPosition);
}

void TestSettings::badCounterCountsAsZero_data()
{
    QTest::addColumn<QByteArray>("jishu");
    QTest::addColumn<QString>("said"); // what the window says, with the text in it
    const QString notInteger = "设置里保存的截图编号不是整数，现在从 0 重新开始：下一张截图是 1 号，"
                               "已有的文件不会被覆盖。'%1' is not a valid integer value.";
    QTest::newRow("not a number") << QByteArray("12abc") << notInteger;
    // One more than the largest 32-bit int, 2147483647, so it is reported as not an integer
    // although it is all digits.
    QTest::newRow("out of range") << QByteArray("2147483648") << notInteger;
    // A stored but empty counter is reported, while a missing one, as on the first run, silently
    // counts as 0.
    QTest::newRow("empty") << QByteArray("") << notInteger;
    QTest::newRow("a fraction") << QByteArray("1.5") << notInteger;
    const QString belowZero = "设置里保存的截图编号小于 0，现在从 0 重新开始：下一张截图是 1 号，"
                              "已有的文件不会被覆盖。'%1' is not a valid screenshot number.";
    QTest::newRow("minus one") << QByteArray("-1") << belowZero;
    // This still fits an int, so it parses and is then refused for being below zero. That is why
    // it gets the other message.
    QTest::newRow("the smallest") << QByteArray("-2147483648") << belowZero;
}

void TestSettings::badCounterCountsAsZero()
{
    QFETCH(QByteArray, jishu);
    QFETCH(QString, said);
    TestHome home;
    const QString folder = home.makeFolder("pics");
    home.writeConfig("[General]\nsnappath=" + folder.toUtf8() + "\nsnapname=g\njishu=" + jishu + "\n");
    ReportRecorder reports;
    TForm_Main form;
    // Said in Chinese, then in the original's words; the rest of the start-up goes on.
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    // The %1 in the expected message takes the stored text exactly as written, so the user sees
    // the value that was refused.
    QCOMPARE(reports.last().text, said.arg(QString::fromUtf8(jishu)));
    QCOMPARE(form.DirectoryListBox1->directory(), folder);
    QCOMPARE(form.EditSnapName->text(), QString("g"));
    QCOMPARE(form.counter(), 0);
    QVERIFY(form.pos() != TForm_Main::DesignPosition); // centred
    QCOMPARE(home.configValue("jishu"), QString::fromUtf8(jishu)); // until a capture writes one

    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    // The counter holds the number of the last capture and the next one uses that plus one: from 0
    // the file is g1.jpg, and 1 is then stored over the bad text.
    QCOMPARE(filesIn(folder), QStringList{"g1.jpg"});
    QCOMPARE(home.configValue("jishu"), QString("1"));
}

namespace {

// A drive letter no drive has (Windows), or a mount point nothing is mounted on.
QString missingDrive()
{
#ifdef Q_OS_WIN
    // Tries Y down to D and takes the first letter without a root folder. C is never tried.
    for (char letter = 'Y'; letter > 'C'; --letter)
        if (!QFileInfo::exists(QString("%1:/").arg(letter)))
            return QString("%1:/kestrix-pics").arg(letter);
    // No letter was free. The caller checks for an empty path and fails there, since an empty
    // stored folder would be ignored and the test would prove nothing.
    return QString();
#else
    return QStringLiteral("/media/kestrix-no-such-stick/pics");
#endif
}

} // namespace

void TestSettings::unavailableFolderKeepsTheRest_data()
{
    // The kind selects how the test makes the folder unavailable; the second column is the part of
    // the notice that must name the reason. A missing drive reads the same as a removed folder.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // what the window says of it
    QTest::newRow("removed") << "removed" << "找不到保存文件夹";
    QTest::newRow("on a missing drive") << "drive" << "找不到保存文件夹";
    QTest::newRow("a file now") << "file" << "现在不是一个文件夹";
    QTest::newRow("no access") << "locked" << "进不去保存文件夹";
}

void TestSettings::unavailableFolderKeepsTheRest()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    TestHome home;
    // For the "removed" row this path is simply never created before the first start.
    QString stored = home.path() + "/gone";
    if (kind == "drive")
        stored = missingDrive();
    if (kind == "file") {
        stored = home.makeFolder("elsewhere") + "/gone";
        QVERIFY(writeFile(stored, "not a folder"));
    }
    if (kind == "locked") {
#ifdef Q_OS_WIN
        QSKIP("Wine keeps no access rights on folders, so none can be made unreadable");
#endif
        RUN_WHERE_PERMISSIONS_HOLD();
        home.makeFolder("gone");
        // Without the read and execute rights the folder exists but can't be entered, which tells
        // this case from a missing one.
        QFile::setPermissions(stored, QFileDevice::WriteOwner);
    }
    QVERIFY(!stored.isEmpty());
    home.writeConfig("[General]\nsnappath=" + stored.toUtf8() + "\nsnapname=g\njishu=57\n");
    const QString fallback = home.path(); // where it was started

    ReportRecorder reports;
    // Held in an optional so that the "removed" row can destroy this window before it starts a
    // second one.
    std::optional<TForm_Main> form(std::in_place);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*form));
    // Access returns only after the window has loaded, or the folder would count as usable. It
    // comes before the checks below because a failing check leaves the function at once.
    if (kind == "locked")
        QFile::setPermissions(stored, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // No box before the window: the window itself says it. Name and counter are loaded.
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QCOMPARE(form->DirectoryListBox1->directory(), fallback);
    QCOMPARE(form->EditSnapName->text(), QString("g"));
    QCOMPARE(form->counter(), 57);
    QVERIFY(form->pos() != TForm_Main::DesignPosition);
    auto *notice = form->findChild<QLabel *>("LabelFolderNotice");
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    // As read: without the invisible marks that let its paths wrap at separators.
    const QString read = QString(notice->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    QVERIFY2(read.contains(why) && read.contains(QDir::toNativeSeparators(stored)), qPrintable(read));
    QVERIFY(read.contains("抓图暂时存到 " + QDir::toNativeSeparators(fallback) + "。"));
    QVERIFY(!notice->toolTip().isEmpty());
    // Under the controls, across the window, its lines whole; the window grew by it.
    QCOMPARE(notice->geometry().bottom(), form->height() - 1);
    QCOMPARE(notice->width(), form->width());
    QVERIFY(notice->height() >= notice->heightForWidth(notice->width()));
    for (QWidget *control : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control != notice && control->isVisible())
            QVERIFY2(!control->geometry().intersects(notice->geometry()), qPrintable(control->objectName()));
    // Kept for the end of the test, where the window must shrink by exactly the height of the
    // notice.
    const int withNotice = form->height();

    // A capture goes to the folder the window names, numbered on from the stored counter;
    // the stored folder stays stored.
    QVERIFY(captureAndWait(*form));
    QVERIFY(reports.empty());
    // The stored 57 survived the folder problem, so the capture is number 58, in the fallback
    // folder. Storing the fallback as the new folder would lose the user's choice, hence the check
    // on snappath below.
    QCOMPARE(filesIn(fallback), QStringList{"g58.jpg"});
    QCOMPARE(home.configValue("jishu"), QString("58"));
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), stored);
    QVERIFY(notice->isVisible());

    if (kind == "removed") {
        // Back again: the next start uses it.
        form.reset();
        QVERIFY(QDir().mkpath(stored));
        TForm_Main again;
        QCOMPARE(again.DirectoryListBox1->directory(), stored);
        // The label exists only when a start had a folder problem; a normal start creates none.
        QVERIFY(!again.findChild<QLabel *>("LabelFolderNotice"));
        QCOMPARE(again.counter(), 58);
        return;
    }
    // Another folder picked: it is stored, and the line goes.
    const QString other = home.makeFolder("other");
    form->DirectoryListBox1->setDirectory(other);
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), other);
    // The notice is hidden and not deleted, so the pointer stays valid and its height can still be
    // read for the next check.
    QVERIFY(!notice->isVisible());
    QCOMPARE(form->height(), withNotice - notice->height());
    QVERIFY(reports.empty());
}

void TestSettings::longPathsInTheFolderNotice()
{
    // A long path is shortened in the middle, so the line stays a few lines high; the
    // tooltip has it whole. The desktop button is a choice as well: the line goes.
    TestHome home;
    home.makeFolder("Desktop");
    // Twelve repeats of 17 characters and "pics" make 208 characters below the home folder. The
    // folder is never created, which is what brings up the notice.
    const QString stored = home.path() + "/" + QString("deep-folder-name/").repeated(12) + "pics";
    home.writeConfig("[General]\nsnappath=" + stored.toUtf8() + "\n");
    // Captures go to the folder Kestrix was started in meanwhile: a long one too.
    QVERIFY(QDir::setCurrent(home.makeFolder(QString("started-in/").repeated(6) + "here")));
    ReportRecorder reports;
    TForm_Main form;
    auto *notice = form.findChild<QLabel *>("LabelFolderNotice");
    QVERIFY(notice);
    // U+200B, a zero-width space, allows a line break and U+2060, a word joiner, forbids one. Both
    // are invisible but would break the text comparisons below.
    const QString shown = QString(notice->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(!shown.contains(QDir::toNativeSeparators(stored)));
    // The end of the path survives the shortening, so the last folder name can still be read in
    // front of the full-width colon.
    QVERIFY(shown.contains(QDir::toNativeSeparators("/pics：")));
    // Its lines break between the path's folders, before a separator, never after one
    // nor inside a name.
    QTextLayout layout(notice->text(), notice->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(notice->contentsRect().width());
        lines << notice->text().mid(line.textStart(), line.textLength()).remove(QChar(0x200B)).remove(QChar(0x2060));
    }
    layout.endLayout();
    // With a single line the loop below would have nothing to compare and would pass without
    // testing a break.
    QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
    const QChar separator = QDir::separator();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString end = lines[i].trimmed(), next = lines[i + 1];
        QVERIFY2(!end.endsWith(separator), qPrintable(lines.join('|')));
        // A line ending in a Latin letter or digit is taken to stop inside a path, so the next
        // must open with a separator: "deep-folder-name" and then "/deep-folder-name". Han
        // characters are excepted, as Chinese text may break between any two of them.
        if (end.back().isLetterOrNumber() && end.back().script() != QChar::Script_Han)
            QVERIFY2(next.startsWith(separator), qPrintable(lines.join('|')));
    }
    QVERIFY(notice->toolTip().contains(QDir::toNativeSeparators(stored)));
    // Room for four text lines and four pixels more.
    QVERIFY2(notice->height() <= 4 * notice->fontMetrics().lineSpacing() + 4, qPrintable(QString::number(notice->height())));
    const int withNotice = form.height();
    // The button resolves to the Desktop folder made in the test home above, and picking it stores
    // it like a choice in the list box.
    QTest::mouseClick(form.ButtonDesktop, Qt::LeftButton);
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), home.path() + "/Desktop");
    QCOMPARE(form.height(), withNotice - notice->height());
    QVERIFY(!notice->isVisible());
    QVERIFY(reports.empty());
}

void TestSettings::unwritableStoreReportsTheValue()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    TestHome home;
    // A folder where the file should be: nothing can be written, even by root.
    QDir().mkpath(home.configFile());
    for (const char *name : {SettingsStore::SnapPath, SettingsStore::SnapName, SettingsStore::Jishu}) {
        try {
            SettingsStore::write(name, "x");
            // Reached only if write returned normally. QFAIL records the failure and leaves the
            // test.
            QFAIL("the write should have failed");
        } catch (const KestrixError &error) {
            // What happened, where, what to do; then the value's name as the original says it.
            QCOMPARE(error.message(), QString("设置没能写入配置文件 %1：它或它所在的文件夹可能是只读的，或者磁盘已满。"
                                              "请让它可以写入后再试。\nFailed to set data for '%2'")
                                          .arg(home.configFile(), name));
        }
    }
    // Reads find nothing; the window says so and opens with its defaults.
    ReportRecorder reports;
    TForm_Main form;
    // One report covers the whole store, not one for each value that could not be read.
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, QString("读不出配置文件 %1：在它的位置上是一个文件夹。这次没有用上其中保存的文件夹、文件名和格式，"
                                          "而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。\nCannot read %1.")
                                      .arg(home.configFile()));
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
}

void TestSettings::readOnlyStoreFile()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    RUN_WHERE_PERMISSIONS_HOLD();
    TestHome home;
    // The file has to exist before its rights can be taken away.
    home.writeConfig("[General]\n");
    QFile::setPermissions(home.configFile(), QFileDevice::ReadOwner);
    // The folder is made read-only along with the file, so neither can take the write. It keeps
    // the execute right, without which the file inside could not be reached at all.
    QFile::setPermissions(home.path() + "/config", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Stays false if write doesn't throw or throws another message. It is checked only after the
    // folder is writable again, because a failing QVERIFY returns at once and would leave the
    // folder read-only.
    bool failed = false;
    try {
        SettingsStore::write(SettingsStore::SnapName, "x");
    } catch (const KestrixError &error) {
        failed = error.message().startsWith("设置没能写入配置文件 " + home.configFile() + "：")
            && error.message().endsWith("Failed to set data for 'snapname'");
    }
    QFile::setPermissions(home.path() + "/config", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(failed);
}

void TestSettings::registryHoldsStrings()
{
#ifndef Q_OS_WIN
    QSKIP("the registry is Windows's");
#else
    // What the window stores lands in HKEY_CURRENT_USER\SOFTWARE\kestrix, each value a
    // REG_SZ string, the folder with backslashes.
    TestHome home;
    const QString folder = home.makeFolder("pics");
    ReportRecorder reports;
    TForm_Main form;
    form.DirectoryListBox1->setDirectory(folder);
    // The key adds to the default name: "kxshot" becomes "kxshotz", and the first capture is
    // therefore kxshotz1.jpg.
    QTest::keyClick(form.EditSnapName, Qt::Key_Z);
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY(QFile::exists(folder + "/kxshotz1.jpg"));
    const struct
    {
        const wchar_t *name;
        QString value;
    } expected[] = {{L"snappath", QDir::toNativeSeparators(folder)}, {L"snapname", "kxshotz"}, {L"jishu", "1"}};
    // Reads through the Windows API and not through SettingsStore, so that the stored type and the
    // backslashes are seen as they are in the registry.
    HKEY key = nullptr;
    QCOMPARE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\kestrix", 0, KEY_READ, &key), LONG(ERROR_SUCCESS));
    for (const auto &e : expected) {
        DWORD type = 0;
        wchar_t data[1024] = {};
        // The size is in bytes. It leaves out the last wchar_t of the zeroed buffer, so the text
        // ends in a null even if the registry value was stored without one.
        DWORD size = sizeof data - sizeof(wchar_t);
        QVERIFY2(::RegQueryValueExW(key, e.name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) == ERROR_SUCCESS,
                 qPrintable(QString::fromWCharArray(e.name)));
        QCOMPARE(type, DWORD(REG_SZ));
        QCOMPARE(QString::fromWCharArray(data), e.value);
    }
    ::RegCloseKey(key);
#endif
}

void TestSettings::counterText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << "0" << true << 0;
    // In rows marked false the value column is only a filler: fromText throws before it is
    // compared.
    QTest::newRow("negative") << "-3" << false << 0;
    QTest::newRow("minus one") << "-1" << false << 0;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << false << 0;
    // One below the smallest int, so parsing itself fails and the message speaks of an integer,
    // unlike in the row before.
    QTest::newRow("too small") << "-2147483649" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    // Only decimal digits count; a hexadecimal prefix is refused.
    QTest::newRow("hex") << "0x10" << false << 0;
}

void TestSettings::counterText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    try {
        QCOMPARE(CaptureCounter::fromText(text), value);
        // Fails the row if text marked invalid was accepted without an exception.
        QVERIFY(valid);
        // Valid text must survive the trip to a number and back unchanged, so a stored counter
        // keeps its form.
        QCOMPARE(CaptureCounter::toText(value), text);
    } catch (const KestrixError &error) {
        QVERIFY(!valid);
        QVERIFY(error.message().startsWith("设置里保存的截图编号"));
        QVERIFY(error.message().contains("现在从 0 重新开始"));
        // Negative text that fits an int, such as -1 or -2147483648, is an integer but no
        // screenshot number. The rest, 1.5, 0x10 and -2147483649, fail as integers.
        const QString why = text.startsWith('-') && text != "-2147483649" ? "screenshot number" : "integer value";
        QVERIFY(error.message().endsWith(QString("。'%1' is not a valid %2").arg(text, why)));
    }
}

// Supplies main() with an application object, which widgets need before they can be created. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
