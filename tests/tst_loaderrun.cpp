#include "tests/support/manualclock.h"
#include "tests/support/testsupport.h"

#include "app/demonotice.h"
#include "app/deviceline.h"
#include "app/directorylistbox.h"
#include "capture/image/bitmapreader.h"
#include "capture/loader/failurecause.h"
#include "capture/loader/loaderrun.h"
#include "capture/loader/pinline.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {


// The maker's JavaLoader.exe is a 32-bit program: where the build has a 32-bit stand-in,
// the runs below are made with it too, under WoW64.
#ifdef KESTRIX_LOADER32
const QString Loader32 = QStringLiteral(KESTRIX_LOADER32);
#endif

// The rows of a test made with each loader: `loader32` says which.
void addLoaderRows()
{
    QTest::addColumn<bool>("loader32");
    QTest::newRow("native loader") << false;
#ifdef KESTRIX_LOADER32
    QTest::newRow("32-bit loader") << true;
#endif
}

// After TestHome, which sets the simulated handheld: the loader of this row.
#ifdef Q_OS_LINUX
// The loader a run of this process started: the child of its guard, this process's child.
qint64 runningLoader()
{
    const auto childOf = [](qint64 pid) {
        const QString path = QString("/proc/%1/task/%1/children").arg(pid);
        return readFile(path).trimmed().split(' ').first().toLongLong();
    };
    const qint64 guard = childOf(QCoreApplication::applicationPid());
    return guard > 0 ? childOf(guard) : 0;
}
#endif

void useRowLoader(bool loader32)
{
#ifdef KESTRIX_LOADER32
    if (loader32)
        LoaderRun::setProgramSource(Loader32);
#else
    QVERIFY(!loader32);
#endif
}

// The machine field of a PE file's header: 0x14c for a 32-bit x86 program.
[[maybe_unused]] quint16 peMachine(const QByteArray &exe)
{
    if (exe.size() < 0x40 || !exe.startsWith("MZ"))
        return 0;
    const quint32 pe = quint8(exe[0x3c]) | quint8(exe[0x3d]) << 8 | quint8(exe[0x3e]) << 16 | quint32(quint8(exe[0x3f])) << 24;
    if (pe + 6 > quint32(exe.size()) || exe.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return 0;
    return quint16(quint8(exe[pe + 4]) | quint8(exe[pe + 5]) << 8);
}

struct Run
{
    LoaderRun::Outcome outcome{};
    QList<QByteArray> chunks;
    bool bitmapValid = false;
    QString folder;
    QString devicePin;
};

// Runs the embedded loader once, outside the window.
Run runLoader(int timeoutMs = 30000)
{
    Run result;
    LoaderRun run;
    QObject::connect(&run, &LoaderRun::output, [&](const QByteArray &c) { result.chunks.append(c); });
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start(timeoutMs);
    result.folder = run.workFolder();
    if (!finished.wait(60000))
        qFatal("loader run did not finish");
    result.outcome = finished.first().first().value<LoaderRun::Outcome>();
    result.bitmapValid = decodeBitmap(readFile(run.bitmapPath())).has_value();
    result.devicePin = run.devicePin();
    return result;
}

// The lines the simulated handheld floods with, up to `floodBytes` bytes.
QByteArray floodText(int floodBytes, bool chinese = false)
{
    QByteArray flood;
    for (int i = 0; flood.size() < floodBytes; ++i)
        flood += chinese ? "读取屏幕缓冲区第 " + QByteArray::number(i) + " 块\n"
                         : "Reading screen buffer block " + QByteArray::number(i) + "\n";
    flood.truncate(floodBytes);
    return flood;
}

// Everything the simulated handheld prints in flood mode, the bitmap path taken from
// the line that names it in `printed`.
QByteArray simulatedOutput(const QByteArray &flood, const QByteArray &printed)
{
    const QByteArray saved = "Screenshot saved to ";
    const qsizetype at = printed.lastIndexOf(saved);
    const QByteArray path = at < 0 ? QByteArray() : printed.mid(at + saved.size()).split('\n').first();
    return "Kestrix simulated handheld 1.0\nConnecting to device over USB...\nDevice PIN: 2a5c3f10\n" + flood
        + "Connected.\nTaking screenshot...\n" + saved + path + "\n";
}

} // namespace

class TestLoaderRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(qEnvironmentVariableIsEmpty("KXSIM_MODE")); }

    void embeddedLoaderIsTheConfiguredOne();
#ifdef KESTRIX_LOADER32
    void loader32IsA32BitStandIn();
#endif
    void successLeavesBitmap_data() { addLoaderRows(); }
    void successLeavesBitmap();
    void workFolderIsPrivateAndFresh();
    void failuresShowTheirMessage_data();
    void failuresShowTheirMessage();
    void outputLargerThanOneRead();
    void pinLineInAnyPieces_data();
    void pinLineInAnyPieces();
    void promptsNoticed_data();
    void promptsNoticed();
    void floodKeepsTheLogBounded_data();
    void floodKeepsTheLogBounded();
    void hangEndsAtTheBound_data() { addLoaderRows(); }
    void hangEndsAtTheBound();
    void closedStandardInput();
    void loaderThatCannotStart();
    void workFolderThatCannotBeCreated();
    void closeDuringCapture();
    void escCancelsTheCapture();
    void keyboardCaptureKeepsTheFocus_data();
    void keyboardCaptureKeepsTheFocus();
};

void TestLoaderRun::embeddedLoaderIsTheConfiguredOne()
{
    // The program built in is the file the build was configured with, byte for byte,
    // and a capture with no other source runs it.
    const QByteArray configured = readFile(QStringLiteral(KESTRIX_LOADER_FILE));
    QVERIFY(!configured.isEmpty());
    QCOMPARE(LoaderRun::embeddedLoader(), configured);

    TestHome home;
    LoaderRun::setProgramSource({});
    const SimulatedHandheld hanging({{"KXSIM_MODE", "hang"}});
    LoaderRun run;
    run.start(-1);
    const QStringList extracted = QDir(run.workFolder()).entryList({"JavaLoader*"}, QDir::Files);
#ifdef Q_OS_LINUX
    // Run from memory: no program file anywhere, and the running loader is that program.
    QVERIFY2(extracted.isEmpty(), qPrintable(extracted.join(' ')));
    // The guard's child is a copy of the guard for a moment, then the loader.
    QTRY_COMPARE_WITH_TIMEOUT(readFile("/proc/" + QString::number(runningLoader()) + "/exe"), configured, 10000);
#else
    QCOMPARE(extracted.size(), 1);
    QCOMPARE(readFile(run.workFolder() + "/" + extracted.first()), configured);
#endif
    run.stop();
}

#ifdef KESTRIX_LOADER32
void TestLoaderRun::loader32IsA32BitStandIn()
{
    QCOMPARE(peMachine(readFile(Loader32)), quint16(0x14c));
    QCOMPARE(peMachine(readFile(SimulatedHandheld::program())), quint16(0x8664));
    // A stand-in for the maker's loader: a Kestrix carrying it is no demonstration.
    QVERIFY(!DemoNotice::isSimulatedHandheld(readFile(Loader32)));
}
#endif

void TestLoaderRun::successLeavesBitmap()
{
    QFETCH(bool, loader32);
    TestHome home;
    useRowLoader(loader32);
    const Run run = runLoader();
    QCOMPARE(run.outcome, LoaderRun::Outcome::BitmapReady);
    QVERIFY(run.bitmapValid);
    const QByteArray output = run.chunks.join();
    QVERIFY(output.contains("Taking screenshot"));
    // The run is over and the folder went with the LoaderRun object.
    QVERIFY(!QFileInfo::exists(run.folder));
}

void TestLoaderRun::workFolderIsPrivateAndFresh()
{
    TestHome home;
    LoaderRun first, second;
    QSignalSpy a(&first, &LoaderRun::finished), b(&second, &LoaderRun::finished);
    first.start();
    second.start();
    QVERIFY(first.workFolder() != second.workFolder());
    const QFileInfo info(first.workFolder());
#ifdef Q_OS_WIN
    // There the folder is private through its access list, which Qt does not report by
    // default (tst_folderrights judges it).
    QVERIFY(info.absoluteFilePath().startsWith(home.workBase() + "/"));
    const QFileInfo program(QDir(first.workFolder()).filePath("JavaLoader.exe"));
    QVERIFY(program.isExecutable());
#else
    QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(info.absoluteFilePath().startsWith(home.path() + "/cache/kestrix/"));
    // The loader runs from memory: nothing in the folder but its lock (and, later, the bitmap).
    QStringList entries = QDir(first.workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeOne("tmpsnap.bmp"); // the loader may be done already
    QCOMPARE(entries, QStringList{"lock"});
#endif
    QVERIFY(a.wait(30000) || a.count());
    QVERIFY(b.count() || b.wait(30000));
}

void TestLoaderRun::failuresShowTheirMessage_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<bool>("loader32");
    const QString noDevice = FailureCause::message(FailureCause::Cause::NoDevice);
    const QByteArray noDeviceLogged("No device selected, or PIN not found");
    QTest::newRow("no device") << QByteArray("nodevice") << noDevice << noDeviceLogged << false;
    // Ended well and wrote nothing: no loose cable, and the loader's own last words.
    QTest::newRow("bitmap not written") << QByteArray("nobitmap")
                                        << FailureCause::message(FailureCause::Cause::NoBitmap)
                                               + "\n加载工具说：Connecting to device over USB..."
                                        << QByteArray() << false;
#ifdef KESTRIX_LOADER32
    QTest::newRow("no device (32-bit loader)") << QByteArray("nodevice") << noDevice << noDeviceLogged << true;
#endif
}

void TestLoaderRun::failuresShowTheirMessage()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, message);
    QFETCH(QByteArray, logged);
    QFETCH(bool, loader32);

    TestHome home;
    useRowLoader(loader32);
    ReportRecorder reports;
    TForm_Main form;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SimulatedHandheld sim({{"KXSIM_MODE", mode}});
        QVERIFY(captureAndWait(form));
        QCOMPARE(reports.all().size(), attempt + 1);
        QCOMPARE(reports.last().kind, Reports::Kind::Message);
        QCOMPARE(reports.last().caption, QString("Kestrix 1.2"));
        QCOMPARE(reports.last().text, message);
        QVERIFY(form.Memo1->toPlainText().toUtf8().contains(logged));
        // The button is back and the next capture can start at once.
        QVERIFY(form.ButtonSnap->isEnabled());
        QVERIFY(!form.isCapturing());
        QVERIFY(home.workFoldersLeft().isEmpty());
    }
    QVERIFY(filesIn(home.path()).isEmpty()); // no screenshot

    // With the device back, the next click saves.
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 2);
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
}

void TestLoaderRun::pinLineInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("pin");
    const QByteArray longLine(70, 'x');
    QTest::newRow("before a flood") << "Connecting...\nDevice PIN: 2A5C3F10\n" + QByteArray(3000, 'y') + "\nDone.\n" << "2a5c3f10";
    QTest::newRow("the last one counts") << QByteArray("Device PIN: 11\nretry\nDevice PIN: 3b6d4e21\n") << "3b6d4e21";
    QTest::newRow("blanks and CRLF") << QByteArray("\r\n \tDevice PIN: abc \r\nok\r\n") << "abc";
    QTest::newRow("last line, no break") << QByteArray("a\nDevice PIN: 7") << "7";
    QTest::newRow("after a long line") << longLine + "\nDevice PIN: 42\n" << "42";
    QTest::newRow("within a line") << QByteArray("said Device PIN: 42\n") << "";
    QTest::newRow("a line too long") << longLine + "Device PIN: 42\n" << "";
    QTest::newRow("blanks past the bound") << "ok\n" + QByteArray(60, ' ') + "Device PIN: 42\n" << "";
    QTest::newRow("nine digits") << QByteArray("Device PIN: 123456789\n") << "";
    QTest::newRow("not hex") << QByteArray("Device PIN: 12g4\n") << "";
    QTest::newRow("no digits") << QByteArray("Device PIN: \n") << "";
    QTest::newRow("two spaces") << QByteArray("Device PIN:  42\n") << "";
    QTest::newRow("a bad one after a good one") << QByteArray("Device PIN: 42\nDevice PIN: zz\n") << "42";
}

void TestLoaderRun::pinLineInAnyPieces()
{
    // However the pipe cuts the output, the same PIN: whole, byte by byte, in two at
    // every point, and in three.
    QFETCH(QByteArray, output);
    QFETCH(QString, pin);
    auto pinOf = [](const QList<QByteArrayView> &pieces) {
        PinLine line;
        for (QByteArrayView piece : pieces)
            line.feed(piece);
        line.finish();
        return line.pin();
    };
    const QByteArrayView all(output);
    QCOMPARE(pinOf({all}), pin);
    QList<QByteArrayView> bytes;
    for (qsizetype i = 0; i < all.size(); ++i)
        bytes << all.sliced(i, 1);
    QCOMPARE(pinOf(bytes), pin);
    for (qsizetype cut = 0; cut <= all.size(); ++cut) {
        QCOMPARE(pinOf({all.first(cut), all.sliced(cut)}), pin);
        const qsizetype second = std::min(all.size(), cut + 13);
        QCOMPARE(pinOf({all.first(cut), all.sliced(cut, second - cut), all.sliced(second)}), pin);
    }
}

void TestLoaderRun::outputLargerThanOneRead()
{
    // More than a pipe holds, so the loader waits for reads in between: all of it comes,
    // in order, however the reads cut it, and the screen after it.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "flood"}, {"KXSIM_FLOOD_BYTES", "300000"}});
    const Run run = runLoader();
    QCOMPARE(run.outcome, LoaderRun::Outcome::BitmapReady);
    QVERIFY(run.bitmapValid);
    const QByteArray all = run.chunks.join();
    QCOMPARE(all, simulatedOutput(floodText(300000), all));
    // Named before the flood, the device is still known after it.
    QCOMPARE(run.devicePin, QString("2a5c3f10"));

    // The window's log holds exactly what the loader wrote, with no line breaks of its
    // own, and the next capture's output follows it.
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    const QByteArray first = form.Memo1->toPlainText().toUtf8();
    QCOMPARE(first, simulatedOutput(floodText(300000), first));
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    const QByteArray both = form.Memo1->toPlainText().toUtf8();
    QVERIFY(both.startsWith(first));
    const QByteArray second = both.mid(first.size());
    QCOMPARE(second, simulatedOutput(floodText(300000), second));
}

void TestLoaderRun::promptsNoticed_data()
{
    QTest::addColumn<QByteArray>("prompt"); // what a locked device's loader asks with, then waits
    QTest::addColumn<bool>("noticed");
    QTest::newRow("a prompt of its own") << QByteArray("Password: ") << true;
    QTest::newRow("on the line of other output") << QByteArray("Connected to 2a5c3f10. Enter password: ") << true;
    QTest::newRow("a question, the line ended") << QByteArray("Connected.\nPASSWORD?\n") << true;
    QTest::newRow("waiting on its line") << QByteArray("Enter the password > ") << true;
    // Waiting after a line that asks for nothing is the time bound's.
    QTest::newRow("no prompt") << QByteArray("Password accepted.\n") << false;
}

void TestLoaderRun::promptsNoticed()
{
    QFETCH(QByteArray, prompt);
    QFETCH(bool, noticed);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PASSWORD", "1234"}, {"KXSIM_PROMPT", prompt}});
    // A bound well past the prompt's wait, so either ending is told apart on a slow machine.
    const Run run = noticed ? runLoader() : runLoader(LoaderRun::PromptWaitMs * 3);
    QCOMPARE(run.outcome, noticed ? LoaderRun::Outcome::PasswordPrompt : LoaderRun::Outcome::TimedOut);
    QVERIFY(run.chunks.join().endsWith(prompt));
}

void TestLoaderRun::floodKeepsTheLogBounded_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::newRow("english") << false;
    // Reads and the cut of the log fall inside characters.
    QTest::newRow("chinese") << true;
}

void TestLoaderRun::floodKeepsTheLogBounded()
{
    QFETCH(bool, chinese);
    // Whole lines, so that the flood itself ends with a whole character.
    const QByteArray flood = floodText(6000000, chinese);
    const QByteArray lines = flood.left(flood.lastIndexOf('\n') + 1);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "flood"}, {"KXSIM_FLOOD_BYTES", QByteArray::number(lines.size())},
                           {"KXSIM_FLOOD_TEXT", chinese ? "chinese" : "english"}});
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form, 60000));
    QVERIFY(reports.empty());
    // The newest megabyte of what the loader wrote, from its first whole character on;
    // the oldest output is dropped.
    const QString log = form.Memo1->toPlainText();
    QByteArray newest = simulatedOutput(lines, log.toUtf8()).right(TForm_Main::LogLimitBytes);
    while ((quint8(newest.at(0)) & 0xC0) == 0x80)
        newest.remove(0, 1);
    QCOMPARE(log, QString::fromUtf8(newest));
    QVERIFY(log.endsWith(".bmp\n"));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
}

void TestLoaderRun::hangEndsAtTheBound()
{
    QFETCH(bool, loader32);
    TestHome home;
    useRowLoader(loader32);
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    ReportRecorder reports;
    TForm_Main form;
    form.setLoaderTimeoutMs(1500);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(captureAndWait(form));
    QVERIFY(clock.elapsed() >= 1400);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Message);
    // The bound it was ended at, not the default one.
    QCOMPARE(reports.last().text, QString("抓图超时：加载工具 1.5 秒内没有结束，也许设备没有响应，或 usb 线没连接好！"
                                          "请拔下设备重新插上再试。"));
    // The loader and the helper it started are both gone (on Windows through the job
    // object, with a 32-bit loader too).
    const QRegularExpressionMatch helper = QRegularExpression("helper pid (\\d+)").match(form.Memo1->toPlainText());
    QVERIFY2(helper.hasMatch(), qPrintable(form.Memo1->toPlainText()));
    QVERIFY(helper.captured(1).toLongLong() > 0);
    QTRY_VERIFY(!processAlive(helper.captured(1).toLongLong()));
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestLoaderRun::closedStandardInput()
{
    // A loader that waits for a typed password reads end of input at once.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "stdin"}});
    const Run run = runLoader(20000);
    QCOMPARE(run.outcome, LoaderRun::Outcome::NoBitmap);
    QVERIFY(run.chunks.join().contains("no password given"));
}

void TestLoaderRun::loaderThatCannotStart()
{
    TestHome home;
    QTemporaryFile notAProgram;
    QVERIFY(notAProgram.open());
    notAProgram.write("this is not a program\n");
    notAProgram.close();
    LoaderRun::setProgramSource(notAProgram.fileName());
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    LoaderRun::setProgramSource(SimulatedHandheld::program());
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Message);
    QCOMPARE(reports.last().text, QString("Error on CreateProcess()"));
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());

    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
}

void TestLoaderRun::workFolderThatCannotBeCreated()
{
#ifdef Q_OS_WIN
    QSKIP("on Windows the work folders live in the profile's own cache folder, which a test cannot point elsewhere");
#endif
    TestHome home;
    // Every place a working folder may go is a file, so nothing can be made below it, even by root.
    for (const char *name : {"cache", "runtime", "tmp"}) {
        QDir(home.path() + "/" + name).removeRecursively();
        QVERIFY(writeFile(home.path() + "/" + name, {}));
    }
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", (home.path() + "/tmp").toLocal8Bit());
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    qputenv("TMPDIR", tmpdir);
    if (tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    // In Kestrix's own words, then the original's.
    const QString said = reports.last().text;
    QVERIFY2(said.startsWith("找不到只属于你的工作文件夹来抓图，也新建不了一个"), qPrintable(said));
    QVERIFY2(said.endsWith(QString("\nCannot create %1 directory.").arg(QDir::toNativeSeparators(home.path() + "/cache/kestrix"))),
             qPrintable(said));
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(!form.isCapturing());
}

void TestLoaderRun::closeDuringCapture()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QTest::mouseClick(form.ButtonSnap, Qt::LeftButton);
    QVERIFY(!form.ButtonSnap->isEnabled());
    QTRY_VERIFY(form.Memo1->toPlainText().contains("helper pid"));
    const qint64 helper = QRegularExpression("helper pid (\\d+)").match(form.Memo1->toPlainText()).captured(1).toLongLong();
    // What decides where and how it is saved waits until it is over, as during a series:
    // a name typed now would go to the next capture with this one's number.
    QTest::keyClicks(form.EditSnapName, "x");
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    for (QWidget *waits : std::initializer_list<QWidget *>{form.EditSnapName, form.ComboFormat, form.ButtonSeries,
                                                           form.ButtonDesktop, form.DirectoryListBox1, form.LabelDevice})
        QVERIFY2(!waits->isEnabled(), qPrintable(waits->objectName()));
    form.ButtonSeriesClick(); // does nothing meanwhile
    QVERIFY(!form.isCapturingSeries());

    QVERIFY(form.close());
    QVERIFY(!form.isCapturing());
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QVERIFY(reports.empty());
}

void TestLoaderRun::escCancelsTheCapture()
{
    // The line under the controls says a capture runs, and for how long once it takes a
    // while; Esc ends it with what it started, as the time bound does, and the line says so.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    ReportRecorder reports;
    ManualClock clock;
    const DefaultClockScope onClock(clock);
    TForm_Main form;
    form.show();
    QSignalSpy ended(&form, &TForm_Main::captureEnded);
    QTest::mouseClick(form.ButtonSnap, Qt::LeftButton);
    QCOMPARE(form.Label2->text(), QString("正在抓图…"));
    QTRY_VERIFY(form.Memo1->toPlainText().contains("helper pid"));
    const qint64 helper = QRegularExpression("helper pid (\\d+)").match(form.Memo1->toPlainText()).captured(1).toLongLong();
    clock.advance(999);
    QCOMPARE(form.Label2->text(), QString("正在抓图…"));
    clock.advance(1);
    QCOMPARE(form.Label2->text(), QString("正在抓图… 1 秒（按 Esc 取消）"));
    clock.advance(1000);
    QCOMPARE(form.Label2->text(), QString("正在抓图… 2 秒（按 Esc 取消）"));
    QVERIFY(ended.isEmpty());

    // From whichever control has the focus.
    QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, Qt::Key_Escape);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!form.isCapturing());
    QCOMPARE(form.Label2->text(), QString("已取消抓图。"));
    QVERIFY(reports.empty());
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(filesIn(home.path()).isEmpty());

    // Esc with nothing running does nothing; the next capture runs as any.
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(ended.size(), 1);
    qunsetenv("KXSIM_MODE");
    QVERIFY(captureAndWait(form));
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(home.path() + "/kxshot1.jpg"));
    QVERIFY(reports.empty());
}

void TestLoaderRun::keyboardCaptureKeepsTheFocus_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("active window") << true;
    // Without a window manager, or before one activates it, keys still reach the window.
    QTest::newRow("window not active") << false;
}

void TestLoaderRun::keyboardCaptureKeepsTheFocus()
{
    QFETCH(bool, active);
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    if (active) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    QCOMPARE(form.focusWidget(), form.ButtonSnap);
    for (int i = 1; i <= 2; ++i) {
        QSignalSpy ended(&form, &TForm_Main::captureEnded);
        QTest::keyClick(form.focusWidget(), Qt::Key_Space);
        QVERIFY(ended.count() || ended.wait(30000));
        QCOMPARE(form.focusWidget(), form.ButtonSnap);
    }
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
    QVERIFY(reports.empty());
}

QTEST_MAIN(TestLoaderRun)
#include "tst_loaderrun.moc"
