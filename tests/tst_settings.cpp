#include "testsupport.h"

#include "capturecounter.h"
#include "directorylistbox.h"
#include "kestrixerror.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
    void vanishedFolderStopsTheLoad();
    void unwritableStoreReportsTheValue();
    void readOnlyStoreFile();
    void registryHoldsStrings();
    void counterText_data();
    void counterText();
};

void TestSettings::firstRunCreatesEmptyStore()
{
    TestHome home;
    QVERIFY(!home.storeExists());
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QVERIFY(home.storeExists());
#ifndef Q_OS_WIN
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
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(form.EditSnapName->text(), QString("屏幕"));
    // The name's change handler ran during the load; the counter was read after it.
    QCOMPARE(form.counter(), 17);
    QCOMPARE(home.configValue("jishu"), QString("17"));
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), folder);
    QCOMPARE(home.configValue("snapname"), QString("屏幕"));
}

void TestSettings::emptyFolderIgnored()
{
    TestHome home;
    home.writeConfig("[General]\nsnappath=\njishu=-3\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QCOMPARE(form.DirectoryListBox1->directory(), home.path());
    QCOMPARE(form.counter(), -3);
}

void TestSettings::sameFolderRunsNoChangeHandler()
{
#ifdef Q_OS_WIN
    QSKIP("the registry keeps no text layout that would show a rewrite, and folder names ignore case on Windows");
#endif
    TestHome home;
    // Written in a layout QSettings would not write: any write shows as a rewrite.
    const QByteArray content = "[General]\nsnappath = " + home.path().toUtf8() + "\n";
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

    QTest::newRow("jishu not a number") << QByteArray("snapname=a\njishu=12abc") << "'12abc' is not a valid integer value." << "a";
    QTest::newRow("jishu out of range") << QByteArray("snapname=a\njishu=2147483648") << "'2147483648' is not a valid integer value." << "a";
    QTest::newRow("jishu empty") << QByteArray("jishu=") << "'' is not a valid integer value." << "kxshot";
    QTest::newRow("name a list") << QByteArray("snapname=a, b\njishu=4") << "Invalid data type for 'snapname'" << "kxshot";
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
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, report);
    QCOMPARE(form.EditSnapName->text(), name);
    QCOMPARE(form.counter(), 0);
    QCOMPARE(form.pos(), TForm_Main::DesignPosition);
}

void TestSettings::vanishedFolderStopsTheLoad()
{
    TestHome home;
    const QString gone = home.path() + "/gone";
    home.writeConfig("[General]\nsnappath=" + gone.toUtf8() + "\nsnapname=later\njishu=5\n");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(reports.all().size(), 1);
#ifndef Q_OS_WIN // there the system's own text
    QVERIFY2(reports.last().text.contains("No such file or directory"), qPrintable(reports.last().text));
#endif
    QVERIFY(reports.last().text.contains(QDir::toNativeSeparators(gone)));
    QCOMPARE(form.DirectoryListBox1->directory(), home.path());
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    QCOMPARE(form.counter(), 0);
    QCOMPARE(form.pos(), TForm_Main::DesignPosition);
    QCOMPARE(home.configValue("snappath"), gone); // untouched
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
            QFAIL("the write should have failed");
        } catch (const KestrixError &error) {
            // What happened, where, what to do; then the value's name as the original says it.
            QCOMPARE(error.message(), QString("设置没能写入配置文件 %1：它或它所在的文件夹可能是只读的，或者磁盘已满。"
                                              "请让它可以写入后再试。Failed to set data for '%2'")
                                          .arg(home.configFile(), name));
        }
    }
    // Reads find nothing; the window still opens with its defaults.
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(reports.empty());
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
}

void TestSettings::readOnlyStoreFile()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    if (runningAsRoot())
        QSKIP("root writes read-only files anyway; the folder-as-file case covers the failure");
    TestHome home;
    home.writeConfig("[General]\n");
    QFile::setPermissions(home.configFile(), QFileDevice::ReadOwner);
    QFile::setPermissions(home.path() + "/config", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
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
    QTest::keyClick(form.EditSnapName, Qt::Key_Z);
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY(QFile::exists(folder + "/kxshotz1.jpg"));
    const struct
    {
        const wchar_t *name;
        QString value;
    } expected[] = {{L"snappath", QDir::toNativeSeparators(folder)}, {L"snapname", "kxshotz"}, {L"jishu", "1"}};
    HKEY key = nullptr;
    QCOMPARE(::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\kestrix", 0, KEY_READ, &key), LONG(ERROR_SUCCESS));
    for (const auto &e : expected) {
        DWORD type = 0;
        wchar_t data[1024] = {};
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
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("too small") << "-2147483649" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("hex") << "0x10" << false << 0;
}

void TestSettings::counterText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    try {
        QCOMPARE(CaptureCounter::fromText(text), value);
        QVERIFY(valid);
        QCOMPARE(CaptureCounter::toText(value), text);
    } catch (const KestrixError &error) {
        QVERIFY(!valid);
        QCOMPARE(error.message(), QString("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
