// Whole captures through the bjavaloader adapter and Barry's real bjavaloader, talking to a
// fake handheld at the USB level (an LD_PRELOAD libusb): what a Linux user's capture does.
#include "testsupport.h"

#include "failurecause.h"
#include "loaderrun.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <jpeglib.h>

using FailureCause::Cause;
using Why = PasswordRequest::Why;

Q_DECLARE_METATYPE(FailureCause::Cause)

namespace {

const QString Adapter = QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter");
const QString Bjavaloader = QStringLiteral(KESTRIX_BJAVALOADER_BIN);
const QString Bidentify = QStringLiteral(KESTRIX_BIDENTIFY_BIN);
const QString Fakeberry = QStringLiteral(KESTRIX_FAKEBERRY_SO);

// The fake handheld's screen: eight bars, white to black, and an orange block at the top left.
QColor devicePixel(int x, int y)
{
    if (x >= 16 && x < 80 && y >= 16 && y < 64)
        return QColor(255, 129, 0);
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    return bars[x / 40];
}

QImage decodeJpeg(const QString &path)
{
    const QByteArray bytes = readFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// The real bjavaloader with the fake handheld under it; the shim goes to it alone. `before`
// is shell run first, with the loader's arguments in "$@".
class RealLoader
{
public:
    explicit RealLoader(const TestHome &home, std::initializer_list<std::pair<const char *, QByteArray>> device,
                        const QByteArray &before = {})
    {
        const QString wrapper = home.makeFolder("bin") + "/bjavaloader";
        writeFile(wrapper, "#!/bin/sh\n" + before + "\nLD_PRELOAD='" + QFile::encodeName(Fakeberry) + "' exec '"
                               + QFile::encodeName(Bjavaloader) + "' \"$@\"\n");
        QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("KESTRIX_BJAVALOADER", QFile::encodeName(wrapper));
        for (const auto &[name, value] : device) {
            qputenv(name, value);
            m_names << name;
        }
        LoaderRun::setProgramSource(Adapter);
    }
    ~RealLoader()
    {
        LoaderRun::setProgramSource(SimulatedHandheld::program());
        qunsetenv("KESTRIX_BJAVALOADER");
        for (const QByteArray &name : m_names)
            qunsetenv(name.constData());
    }

private:
    QList<QByteArray> m_names;
};

} // namespace

class TestRealLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captureShowsTheDevicesScreen();
    void lockedDevice();
    void tooFewTries();
    void withoutPasswordIsTheUsersChoice();
    void failures_data();
    void failures();
    void unknownFailureSaysTheLoadersWords();
    void bidentifyListsTheDevices();
};

void TestRealLoader::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("bjavaloader is the Linux loader");
#endif
    if (Bjavaloader.isEmpty() || Fakeberry.isEmpty())
        QSKIP("built without bjavaloader and the fake handheld (tests/real-loader.sh found no sources)");
    QVERIFY(QFile::exists(Bjavaloader));
    QVERIFY(QFile::exists(Bidentify));
    QVERIFY(QFile::exists(Fakeberry));
}

void TestRealLoader::captureShowsTheDevicesScreen()
{
    TestHome home;
    RealLoader loader(home, {});
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QVERIFY(reports.passwordRequests().isEmpty());
    QCOMPARE(form.Image1->pixmap().size(), QSize(213, 160)); // the whole screen, scaled
    const QImage preview = form.Image1->picture();
    const QImage jpeg = decodeJpeg(home.path() + "/kxshot1.jpg");
    QCOMPARE(preview.size(), QSize(320, 240));
    QCOMPARE(jpeg.size(), QSize(320, 240));
    for (const QPoint p : {QPoint(30, 30), QPoint(60, 50), QPoint(20, 200), QPoint(60, 100), QPoint(100, 120),
                           QPoint(140, 10), QPoint(180, 230), QPoint(220, 120), QPoint(260, 60), QPoint(300, 200)}) {
        const QColor want = devicePixel(p.x(), p.y());
        QCOMPARE(preview.pixelColor(p), want);
        const QColor got = jpeg.pixelColor(p);
        QVERIFY2(qAbs(got.red() - want.red()) <= 12 && qAbs(got.green() - want.green()) <= 12
                     && qAbs(got.blue() - want.blue()) <= 12,
                 qPrintable(QString("(%1, %2): %3, not %4").arg(p.x()).arg(p.y()).arg(got.name(), want.name())));
    }
}

void TestRealLoader::lockedDevice()
{
    TestHome home;
    const QString state = home.path() + "/tries";
    RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_STATE", QFile::encodeName(state)}});
    QList<int> tries;
    {
        ReportRecorder reports;
        reports.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
        reports.answerPasswords({QString("wrong"), QString("s3cret")});
        TForm_Main form;
        QVERIFY(captureAndWait(form));
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
        // bjavaloader's empty password, then the wrong one: one try each; the right one restores them.
        QCOMPARE(tries, (QList<int>{9, 8}));
        QCOMPARE(reports.passwordRequests().at(0).why, Why::Wanted);
        QVERIFY(reports.passwordRequests().at(0).triedEmpty);
        QCOMPARE(reports.passwordRequests().at(1).why, Why::Rejected);
        QCOMPARE(triesLeft(state), 10);
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
        QVERIFY(!form.Memo1->toPlainText().contains("s3cret"));
    }
    // Restarted: asked before bjavaloader runs, so no try goes on an empty password.
    ReportRecorder reports;
    tries.clear();
    reports.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
    reports.answerPasswords({QString("s3cret")});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.passwordRequests().first().why, Why::AskedBefore);
    QCOMPARE(triesLeft(state), 10);
    QVERIFY(QFile::exists(home.path() + "/kxshot2.jpg"));
}

void TestRealLoader::tooFewTries()
{
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "3\n"));
    RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_STATE", QFile::encodeName(state)}});
    ReportRecorder reports;
    reports.answerPasswords({QString("s3cret")});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    // The empty password took the device from 3 tries to 2; below 3 bjavaloader refuses even
    // the right one, and Kestrix says so instead of asking again.
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(triesLeft(state), 2);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(Cause::TooFewTries));
    QVERIFY(reports.last().details.contains("re-cradle the device"));

    // Known now: the next click runs no bjavaloader, even once the device would answer.
    QVERIFY(writeFile(state, "10\n"));
    const QString log = form.Memo1->toPlainText();
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.last().text, CaptureSession::tooFewTriesKnownText());
    QCOMPARE(form.Memo1->toPlainText(), log);
    QCOMPARE(triesLeft(state), 10);
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));
}

void TestRealLoader::withoutPasswordIsTheUsersChoice()
{
    {
        TestHome home;
        home.writeConfig("[General]\naskpassword=1\n");
        const QString state = home.path() + "/tries";
        QVERIFY(writeFile(state, "10\n"));
        RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_STATE", QFile::encodeName(state)}});
        ReportRecorder reports;
        QList<int> tries;
        reports.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
        reports.answerPasswords({PasswordAnswer::withoutPassword(), QString("s3cret")});
        TForm_Main form;
        QVERIFY(captureAndWait(form));
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
        // Without -P bjavaloader offers the empty password: the try the user chose to risk.
        QCOMPARE(reports.passwordRequests().size(), 2);
        QCOMPARE(reports.passwordRequests().at(0).why, Why::AskedBefore);
        QCOMPARE(reports.passwordRequests().at(1).why, Why::Wanted);
        QVERIFY(reports.passwordRequests().at(1).triedEmpty);
        QCOMPARE(tries, (QList<int>{10, 9}));
        QCOMPARE(triesLeft(state), 10);
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
    }

    // A device whose password was taken off: without one, it captures and the flag goes.
    TestHome unlocked;
    unlocked.writeConfig("[General]\naskpassword=1\n");
    RealLoader open(unlocked, {});
    ReportRecorder again;
    again.answerPasswords({PasswordAnswer::withoutPassword()});
    TForm_Main second;
    QVERIFY(captureAndWait(second));
    QVERIFY2(again.empty(), qPrintable(again.last().text + "\n" + again.last().details));
    QCOMPARE(again.passwordRequests().size(), 1);
    QVERIFY(QFile::exists(unlocked.path() + "/kxshot1.jpg"));
    QCOMPARE(unlocked.configValue("askpassword"), QString("0"));
}

void TestRealLoader::failures_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("said");
    QTest::newRow("no USB permission") << QByteArray("noaccess") << QByteArray() << Cause::NoPermission
                                       << QString("(EACCES)");
    QTest::newRow("no device") << QByteArray("none") << QByteArray() << Cause::NoDevice
                               << QString("No device selected, or PIN not found");
    QTest::newRow("another PIN") << QByteArray("normal") << QByteArray("2a5c3f11") << Cause::NoDevice
                                 << QString("No device selected, or PIN not found");
}

void TestRealLoader::failures()
{
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, pin);
    QFETCH(Cause, cause);
    QFETCH(QString, said);
    TestHome home;
    RealLoader loader(home, {{"FAKEBERRY_DEVICE", device}, {"KESTRIX_BJAVALOADER_PIN", pin}});
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(cause));
    QVERIFY2(reports.last().details.contains(said), qPrintable(reports.last().details));
    QVERIFY(reports.passwordRequests().isEmpty());
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));
}

void TestRealLoader::unknownFailureSaysTheLoadersWords()
{
    // The bitmap's place leads nowhere (a link into a folder that does not exist, which even
    // root cannot write): bjavaloader fetches the screen, then cannot save it, a failure
    // Kestrix has no words for. The message ends with bjavaloader's own line.
    TestHome home;
    RealLoader loader(home, {}, "for file; do :; done; ln -s /nonexistent/x.bmp \"$file\"");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    const QString text = reports.last().text;
    const QString said = QStringLiteral("\n加载工具说：");
    QVERIFY2(text.startsWith(FailureCause::message(Cause::Unknown) + said), qPrintable(text));
    static const QRegularExpression canNotOpen(QStringLiteral("^std::exception caught: Can't open: /.*/tmpsnap\\.bmp$"));
    const QString lastLine = text.mid(text.indexOf(said) + said.size());
    QVERIFY2(canNotOpen.match(lastLine).hasMatch(), qPrintable(text));
    QVERIFY2(reports.last().details.contains(lastLine), qPrintable(reports.last().details));
    QVERIFY(!reports.last().details.contains("bjavaloader-adapter"));
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestRealLoader::bidentifyListsTheDevices()
{
    // The bidentify built beside bjavaloader: one line per device, locked ones too, no try spent.
    TestHome home;
    const QString state = home.path() + "/tries";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", Fakeberry);
    env.insert("FAKEBERRY_PIN", "2a5c3f10,3b6d4e21");
    env.insert("FAKEBERRY_PASSWORD", "s3cret");
    env.insert("FAKEBERRY_STATE", state);
    process.setProcessEnvironment(env);
    process.start(Bidentify, {});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(),
             QByteArray("2a5c3f10, RIM 8700 (fakeberry)\n3b6d4e21, RIM 8700 (fakeberry)\n"));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QVERIFY(!QFile::exists(state + "-2a5c3f10"));
    QVERIFY(!QFile::exists(state + "-3b6d4e21"));
}

QTEST_MAIN(TestRealLoader)
#include "tst_realloader.moc"
