// Whole captures through the bjavaloader adapter and Barry's real bjavaloader, talking to a
// fake handheld at the USB level (an LD_PRELOAD libusb): what a Linux user's capture does.
#include "tests/support/filemetadata.h"
#include "tests/support/testsupport.h"

#include "capture/loader/devicelist.h"
#include "capture/loader/failurecause.h"
#include "capture/loader/loaderrun.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <functional>
#include <jpeglib.h>

using FailureCause::Cause;
using Why = PasswordRequest::Why;

Q_DECLARE_METATYPE(FailureCause::Cause)

namespace {

const QString Adapter = QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter");
const QString Bjavaloader = QStringLiteral(KESTRIX_BJAVALOADER_BIN);
const QString Bidentify = QStringLiteral(KESTRIX_BIDENTIFY_BIN);
const QString Fakeberry = QStringLiteral(KESTRIX_FAKEBERRY_SO);

// The fake handheld's screen: eight bars, white to black, and an orange block at the top
// left; the block of the device listed `device`-th (from 0) is 80 pixels further right each.
QColor devicePixel(int x, int y, int device = 0)
{
    const int left = 16 + 80 * (device % 4);
    if (x >= left && x < left + 64 && y >= 16 && y < 64)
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

// The real bjavaloader and bidentify with the fake handheld under them; the shim goes to
// them alone. `before` is shell run first, with the loader's arguments in "$@". Each
// bjavaloader run notes in bin/runs the PIN it was given and whether it was told to read a
// password from its standard input (-F 0; never the password). A password in its arguments
// (-P) is noted as "-P", which no test expects; the adapter's look at its help (-h) is not a run.
class RealLoader
{
public:
    explicit RealLoader(const TestHome &home, std::initializer_list<std::pair<const char *, QByteArray>> device,
                        const QByteArray &before = {})
    {
        const QString bin = home.makeFolder("bin");
        m_runs = bin + "/runs";
        m_plugged = bin + "/plugged";
        // What is plugged in now, read at each run: one Kestrix sees devices come and go.
        const QByteArray plugged = "[ -f '" + QFile::encodeName(m_plugged) + "' ] && { set -a; . '"
            + QFile::encodeName(m_plugged) + "'; set +a; }\n";
        const QByteArray preload = plugged + "LD_PRELOAD='" + QFile::encodeName(Fakeberry) + "' exec '";
        const QString wrapper = bin + "/bjavaloader";
        writeFile(wrapper, "#!/bin/sh\npin=none password=no argument= prev=\nfor a; do\n"
                           "  case $prev in -p) pin=$a ;; -F) password=yes ;; -P) argument=' -P' ;; esac; prev=$a\ndone\n"
                           "[ \"$*\" = -h ] || echo \"-p $pin -F $password$argument\" >> '" + QFile::encodeName(m_runs)
                               + "'\n" + before + "\n" + preload + QFile::encodeName(Bjavaloader) + "' \"$@\"\n");
        // The adapter finds bidentify beside the bjavaloader it runs.
        const QString lister = bin + "/bidentify";
        writeFile(lister, "#!/bin/sh\n" + preload + QFile::encodeName(Bidentify) + "' \"$@\"\n");
        for (const QString &file : {wrapper, lister})
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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

    // Plugs in other devices, or takes them out: the next run sees these.
    void set(std::initializer_list<std::pair<const char *, QByteArray>> device)
    {
        for (const auto &[name, value] : device) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
            if (!m_names.contains(name))
                m_names << name;
        }
    }

    // Swaps what is plugged in for these devices (FAKEBERRY_* settings), for every program
    // that runs bjavaloader or bidentify from now on, whatever its environment.
    void plug(std::initializer_list<std::pair<const char *, QByteArray>> device)
    {
        QByteArray lines;
        for (const auto &[name, value] : device)
            lines += QByteArray(name) + "='" + value + "'\n";
        writeFile(m_plugged, lines);
    }

    // The bjavaloader runs so far, "-p PIN -F yes|no" each, and forgets them.
    QStringList takeRuns()
    {
        const QStringList runs = QString::fromLatin1(readFile(m_runs)).split('\n', Qt::SkipEmptyParts);
        QFile::remove(m_runs);
        return runs;
    }

private:
    QList<QByteArray> m_names;
    QString m_runs;
    QString m_plugged;
};

// The saved screenshot is the screen of the device listed `device`-th.
bool isScreenOf(const QString &jpegPath, int device, QString *why)
{
    const QImage jpeg = decodeJpeg(jpegPath);
    if (jpeg.size() != QSize(320, 240)) {
        *why = QString("%1: %2 x %3").arg(jpegPath).arg(jpeg.width()).arg(jpeg.height());
        return false;
    }
    for (int x = 20; x < 320; x += 40) {
        const QColor want = devicePixel(x, 40, device), got = jpeg.pixelColor(x, 40);
        if (qAbs(got.red() - want.red()) > 12 || qAbs(got.green() - want.green()) > 12
            || qAbs(got.blue() - want.blue()) > 12) {
            *why = QString("%1 (%2, 40): %3, not %4").arg(jpegPath).arg(x).arg(got.name(), want.name());
            return false;
        }
    }
    return true;
}

const QByteArray PinA = "2a5c3f10", PinB = "3b6d4e21", PinC = "4c7e5f32";

QStringList pinsOf(const DeviceRequest &request)
{
    QStringList pins;
    for (const Device &d : request.devices)
        pins << d.pin;
    return pins;
}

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
    void listsTheDevices();
    void chooseAmongSeveral_data();
    void chooseAmongSeveral();
    void chosenDeviceUnplugged_data();
    void chosenDeviceUnplugged();
    void lockedAndUnlocked();
    void unopenableHidesNoOther();
    void environmentPinNotThere();
    void unknownFailureSaysTheLoadersWords();
    void bidentifyListsTheDevices();
    void passwordInNoArgumentList();
    void swapOnOneCable();
    void passwordGivenBeforehand_data();
    void passwordGivenBeforehand();
    void seriesGoesToItsFirstDeviceOnly();
};

void TestRealLoader::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("bjavaloader is the Linux loader");
#endif
    if (Bjavaloader.isEmpty() || Fakeberry.isEmpty())
        SKIP_UNLESS_CI("built without bjavaloader and the fake handheld (tests/real-loader.sh found no sources)");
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
        // The first contact costs nothing: bjavaloader, given no password, sends none. The
        // wrong one costs exactly one try; the right one restores them.
        QCOMPARE(tries, (QList<int>{10, 9}));
        QCOMPARE(reports.passwordRequests().at(0).why, Why::Wanted);
        QCOMPARE(reports.passwordRequests().at(0).triesLeft, 10);
        QVERIFY(!reports.passwordRequests().at(0).triedEmpty);
        QCOMPARE(reports.passwordRequests().at(1).triesLeft, 9);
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
    QVERIFY(writeFile(state, "2\n"));
    RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_STATE", QFile::encodeName(state)}});
    ReportRecorder reports;
    reports.answerPasswords({QString("s3cret")});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    // bjavaloader stood at the challenge and said 2 tries are left: below 3 it would refuse
    // even the right one, and Kestrix says so instead of asking.
    QCOMPARE(reports.passwordRequests().size(), 0);
    QCOMPARE(triesLeft(state), 2);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(Cause::TooFewTries));
    QVERIFY(reports.last().details.contains("Password tries left: 2"));
    QCOMPARE(loader.takeRuns(), QStringList{"-p none -F no"});

    // Known now: the next click runs no bjavaloader, even once the device would answer; only
    // bidentify, which spends no try, looks whether that device is still the one plugged in.
    QVERIFY(writeFile(state, "10\n"));
    const QString log = form.Memo1->toPlainText();
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.passwordRequests().size(), 0);
    QCOMPARE(reports.last().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
    QCOMPARE(loader.takeRuns(), QStringList());
    QCOMPARE(form.Memo1->toPlainText(), log + "2a5c3f10, RIM 8700 (fakeberry)\n");
    QCOMPARE(triesLeft(state), 10);
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));

    // The refusal keeps to its device: another one, without a password, swapped in on the
    // cable is captured; plugged back, the first is refused again.
    loader.set({{"FAKEBERRY_PASSWORD", QByteArray()}});
    loader.plug({{"FAKEBERRY_PIN", "3b6d4e21"}});
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.passwordRequests().size(), 0);
    QString why; // the only device plugged in: the fake's first screen, whatever its PIN
    QVERIFY2(isScreenOf(home.path() + "/kxshot1.jpg", 0, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), QStringList{"-p 3B6D4E21 -F no"});
    loader.plug({{"FAKEBERRY_PIN", "2a5c3f10"}, {"FAKEBERRY_PASSWORD", "s3cret"}});
    loader.takeRuns();
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.last().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
    // Only the search for the device last captured, which is gone: nothing reached the first.
    QCOMPARE(loader.takeRuns(), QStringList{"-p 3B6D4E21 -F no"});
    QCOMPARE(triesLeft(state), 10);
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
        // Without a password bjavaloader sends none: the device counts nothing, and asks.
        QCOMPARE(reports.passwordRequests().size(), 2);
        QCOMPARE(reports.passwordRequests().at(0).why, Why::AskedBefore);
        QCOMPARE(reports.passwordRequests().at(1).why, Why::Wanted);
        QVERIFY(!reports.passwordRequests().at(1).triedEmpty);
        QCOMPARE(tries, (QList<int>{10, 10}));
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

void TestRealLoader::listsTheDevices()
{
    // What the window reads after bjavaloader found none: bidentify's lines, through the adapter.
    TestHome home;
    RealLoader loader(home, {{"FAKEBERRY_PIN", PinA + "," + PinB + "," + PinC},
                             {"FAKEBERRY_NOACCESS", PinC + "," + PinB}});
    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.startListing(10000);
    QVERIFY(finished.wait(10000));
    QCOMPARE(DeviceList::parse(run.outputText()), (QList<Device>{{"2A5C3F10", "RIM 8700 (fakeberry)"}}));
    QVERIFY2(run.outputText().contains("(EACCES)"), qPrintable(run.outputText()));
    QVERIFY(loader.takeRuns().isEmpty()); // bidentify only: no device was opened for a capture
}

void TestRealLoader::chooseAmongSeveral_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("device");
    QTest::newRow("the first") << "2A5C3F10" << 0;
    QTest::newRow("the second") << "3B6D4E21" << 1;
}

void TestRealLoader::chooseAmongSeveral()
{
    QFETCH(QString, choice);
    QFETCH(int, device);
    TestHome home;
    RealLoader loader(home, {{"FAKEBERRY_PIN", PinA + "," + PinB}});
    QString why;
    {
        ReportRecorder reports;
        reports.answerDevices({choice});
        TForm_Main form;
        QVERIFY(captureAndWait(form));
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
        QCOMPARE(reports.deviceRequests().size(), 1);
        const DeviceRequest asked = reports.deviceRequests().first();
        QCOMPARE(asked.devices, (QList<Device>{{"2A5C3F10", "RIM 8700 (fakeberry)"}, {"3B6D4E21", "RIM 8700 (fakeberry)"}}));
        QVERIFY(asked.missingPin.isEmpty());
        QVERIFY2(isScreenOf(home.path() + "/kxshot1.jpg", device, &why), qPrintable(why));
        QCOMPARE(home.configValue("devicepin"), choice);
        // bjavaloader without a PIN picked none; then the chosen one, as -p.
        QCOMPARE(loader.takeRuns(), (QStringList{"-p none -F no", "-p " + choice + " -F no"}));
        QVERIFY(captureAndWait(form));
        QCOMPARE(reports.deviceRequests().size(), 1);
        QVERIFY2(isScreenOf(home.path() + "/kxshot2.jpg", device, &why), qPrintable(why));
        QCOMPARE(loader.takeRuns(), (QStringList{"-p " + choice + " -F no"}));
        // The files name the model bidentify gave, and no PIN.
        for (const QString &name : {"kxshot1.jpg", "kxshot2.jpg"}) {
            QString error;
            const QMap<QString, QString> metadata = readBackMetadata(home.path() + "/" + name, error);
            if (!error.isEmpty())
                SKIP_UNLESS_CI("no reader of the file's metadata");
            QCOMPARE(metadata.value("model"), QString("RIM 8700 (fakeberry)"));
            const QByteArray bytes = readFile(home.path() + "/" + name).toLower();
            QVERIFY(!bytes.contains(PinA) && !bytes.contains(PinB));
        }
    }
    // A new window reading the same settings goes straight to that device, the other one first
    // in the dialog the next time it is needed.
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY(reports.deviceRequests().isEmpty());
    QVERIFY2(isScreenOf(home.path() + "/kxshot3.jpg", device, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), (QStringList{"-p " + choice + " -F no"}));
}

void TestRealLoader::chosenDeviceUnplugged_data()
{
    QTest::addColumn<QByteArray>("plugged"); // FAKEBERRY_PIN; empty: no device at all
    QTest::addColumn<QStringList>("asked");  // the dialog's PINs; empty: no dialog
    QTest::addColumn<QString>("captured");   // empty: none
    QTest::addColumn<int>("device");         // whose screen
    QTest::newRow("the other alone") << PinB << QStringList{} << "3B6D4E21" << 0;
    QTest::newRow("two others") << PinC + "," + PinB << QStringList{"4C7E5F32", "3B6D4E21"} << "3B6D4E21" << 1;
    QTest::newRow("none") << QByteArray() << QStringList{} << QString() << -1;
}

void TestRealLoader::chosenDeviceUnplugged()
{
    QFETCH(QByteArray, plugged);
    QFETCH(QStringList, asked);
    QFETCH(QString, captured);
    QFETCH(int, device);
    TestHome home;
    RealLoader loader(home, {{"FAKEBERRY_PIN", PinA + "," + PinB}});
    ReportRecorder reports;
    reports.answerDevices({QString("2A5C3F10"), captured});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(home.configValue("devicepin"), QString("2A5C3F10"));
    loader.takeRuns();

    // The chosen device is taken out.
    if (plugged.isEmpty())
        loader.set({{"FAKEBERRY_DEVICE", "none"}});
    else
        loader.set({{"FAKEBERRY_PIN", plugged}});
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.deviceRequests().size(), asked.isEmpty() ? 1 : 2);
    if (!asked.isEmpty()) {
        QCOMPARE(pinsOf(reports.deviceRequests().last()), asked);
        QCOMPARE(reports.deviceRequests().last().missingPin, QString("2A5C3F10"));
    }
    if (captured.isEmpty()) {
        // Nothing there: the message about no device, not a question.
        QCOMPARE(reports.all().size(), 1);
        QCOMPARE(reports.last().text, FailureCause::message(Cause::NoDevice));
        QCOMPARE(loader.takeRuns(), (QStringList{"-p 2A5C3F10 -F no"}));
        QVERIFY(!QFile::exists(home.path() + "/kxshot2.jpg"));
        QCOMPARE(home.configValue("devicepin"), QString("2A5C3F10"));
        return;
    }
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QString why;
    QVERIFY2(isScreenOf(home.path() + "/kxshot2.jpg", device, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), (QStringList{"-p 2A5C3F10 -F no", "-p " + captured + " -F no"}));
    QCOMPARE(home.configValue("devicepin"), captured);
}

void TestRealLoader::lockedAndUnlocked()
{
    TestHome home;
    const QString state = home.path() + "/tries";
    const QByteArray both = PinA + "," + PinB;
    RealLoader loader(home, {{"FAKEBERRY_PIN", both}, {"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_LOCKED", PinA},
                             {"FAKEBERRY_STATE", QFile::encodeName(state)}});
    ReportRecorder reports;
    QList<int> tries;
    reports.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state + "-" + PinA); });
    reports.answerDevices({QString("2A5C3F10")});
    reports.answerPasswords({QString("s3cret")});
    TForm_Main form;
    QString why;

    // The locked one is chosen: bjavaloader stands at its challenge, and its own password is asked for.
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QCOMPARE(tries, QList<int>{10});
    QCOMPARE(reports.passwordRequests().first().why, Why::Wanted);
    QCOMPARE(triesLeft(state + "-" + PinA), 10);
    QVERIFY2(isScreenOf(home.path() + "/kxshot1.jpg", 0, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), (QStringList{"-p none -F no", "-p 2A5C3F10 -F no", "-p 2A5C3F10 -F yes"}));

    // It is taken out; the other one, unlocked, is captured without that password.
    loader.set({{"FAKEBERRY_PIN", PinB}, {"FAKEBERRY_LOCKED", QByteArray()}, {"FAKEBERRY_PASSWORD", QByteArray()}});
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QVERIFY2(isScreenOf(home.path() + "/kxshot2.jpg", 0, &why), qPrintable(why));
    // Its first run looked for the locked device, with its password: bjavaloader found none.
    QCOMPARE(loader.takeRuns(), (QStringList{"-p 2A5C3F10 -F yes", "-p 3B6D4E21 -F no"}));
    QCOMPARE(reports.passwordRequests().size(), 1);

    // Both plugged in again: the choice is the unlocked one now, and its tries stay untouched.
    loader.set({{"FAKEBERRY_PIN", both}, {"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_LOCKED", PinA}});
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY2(isScreenOf(home.path() + "/kxshot3.jpg", 1, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), (QStringList{"-p 3B6D4E21 -F no"}));
    QVERIFY(!QFile::exists(state + "-" + PinB));
    QCOMPARE(triesLeft(state + "-" + PinA), 10);

    // The locked one alone again: its password, kept in memory, is its own; nothing is asked.
    loader.set({{"FAKEBERRY_PIN", PinA}});
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(reports.passwordRequests().size(), 1);
    QVERIFY2(isScreenOf(home.path() + "/kxshot4.jpg", 0, &why), qPrintable(why));
    QCOMPARE(loader.takeRuns(), (QStringList{"-p 3B6D4E21 -F no", "-p 2A5C3F10 -F yes"}));
    QCOMPARE(triesLeft(state), 10);
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    QVERIFY(!form.Memo1->toPlainText().contains("s3cret"));
}

void TestRealLoader::unopenableHidesNoOther()
{
    // Three plugged in, one the user may not open: the two that work are offered, and the
    // dialog says which cannot be opened and why.
    TestHome home;
    RealLoader loader(home, {{"FAKEBERRY_PIN", PinA + "," + PinB + "," + PinC}, {"FAKEBERRY_NOACCESS", PinC}});
    ReportRecorder reports;
    reports.answerDevices({QString("3B6D4E21")});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QCOMPARE(reports.deviceRequests().size(), 1);
    const DeviceRequest asked = reports.deviceRequests().first();
    QCOMPARE(asked.devices, (QList<Device>{{"2A5C3F10", "RIM 8700 (fakeberry)"}, {"3B6D4E21", "RIM 8700 (fakeberry)"}}));
    QCOMPARE(asked.unopenable, (QList<UnopenableDevice>{{"libusb1-1:9", UnopenableDevice::Why::NoPermission}}));
    QCOMPARE(DeviceDialog::texts(asked).last(),
             QString("另有一台设备（USB libusb1-1:9）打不开：没有打开 USB 设备的权限。请安装 Kestrix 的 udev 规则"
                     "（70-kestrix-handheld.rules，见说明），然后拔下设备重新插上。"));
    QString why;
    QVERIFY2(isScreenOf(home.path() + "/kxshot1.jpg", 1, &why), qPrintable(why));

    // Only the unopenable one left: that is what is said, not that there is none.
    loader.set({{"FAKEBERRY_PIN", PinC}, {"FAKEBERRY_NOACCESS", PinC}});
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.last().text, FailureCause::message(FailureCause::Cause::NoPermission));
}

void TestRealLoader::environmentPinNotThere()
{
    // KESTRIX_BJAVALOADER_PIN names a device that is not plugged in: the one that is, is
    // captured and chosen, as when a chosen device is gone.
    TestHome home;
    RealLoader loader(home, {{"KESTRIX_BJAVALOADER_PIN", "2a5c3f11"}});
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY(reports.deviceRequests().isEmpty());
    QCOMPARE(loader.takeRuns(), (QStringList{"-p 2a5c3f11 -F no", "-p 2A5C3F10 -F no"}));
    QCOMPARE(home.configValue("devicepin"), QString("2A5C3F10"));
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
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

void TestRealLoader::passwordInNoArgumentList()
{
    // The device takes the password, then stalls at the screenshot: while bjavaloader runs,
    // no process's argument list holds the password (this one, the adapter, bjavaloader).
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "9\n"));
    RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret-Pa55"}, {"FAKEBERRY_STATE", QFile::encodeName(state)},
                             {"FAKEBERRY_HANG", "screenshot"}});
    LoaderRun run;
    run.start(30000, QStringLiteral("s3cret-Pa55"));
    // The right password restores them.
    QTRY_VERIFY2_WITH_TIMEOUT(triesLeft(state) == 10, qPrintable(run.outputText()), 10000);
    QStringList loaders;
    const QStringList pids = QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs);
    for (const QString &pid : pids) {
        const QByteArray cmdline = readFile("/proc/" + pid + "/cmdline");
        QVERIFY2(!cmdline.contains("s3cret-Pa55"), cmdline.constData());
        if (cmdline.contains("bjavaloader"))
            loaders << QString::fromLocal8Bit(QByteArray(cmdline).replace('\0', ' '));
    }
    // The adapter and bjavaloader were there to be looked at.
    QVERIFY2(loaders.filter("-F 0 screenshot").size() >= 1, qPrintable(loaders.join('\n')));
    QCOMPARE(loader.takeRuns(), QStringList{"-p none -F yes"});
    QCOMPARE(run.devicePin(), QString("2a5c3f10"));
    run.stop();
}

void TestRealLoader::swapOnOneCable()
{
    // Two locked handhelds, each with its own password, swapped on one cable while one window
    // runs, both ways and back: each is asked for its own, once, and neither loses a try.
    TestHome home;
    const QString stateA = home.path() + "/tries-a", stateB = home.path() + "/tries-b";
    RealLoader loader(home, {});
    const auto plugA = [&] {
        loader.plug({{"FAKEBERRY_PIN", PinA}, {"FAKEBERRY_PASSWORD", "alpha-pw"}, {"FAKEBERRY_STATE", QFile::encodeName(stateA)}});
    };
    const auto plugB = [&] {
        loader.plug({{"FAKEBERRY_PIN", PinB}, {"FAKEBERRY_PASSWORD", "beta-pw"}, {"FAKEBERRY_STATE", QFile::encodeName(stateB)}});
    };
    ReportRecorder reports;
    QList<QList<int>> tries; // both devices' tries, each time the dialog asks
    reports.onPasswordAsked([&](const PasswordRequest &) { tries << QList<int>{triesLeft(stateA), triesLeft(stateB)}; });
    reports.answerPasswords({QString("alpha-pw"), QString("beta-pw")});
    TForm_Main form;
    QStringList runs;
    const QList<std::function<void()>> plugs{plugA, plugB, plugA, plugB};
    for (int i = 0; i < plugs.size(); ++i) {
        plugs[i]();
        QVERIFY(captureAndWait(form));
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
        runs << loader.takeRuns();
        QVERIFY2(QFile::exists(home.path() + QString("/kxshot%1.jpg").arg(i + 1)),
                 qPrintable(QString("capture %1: tries %2 and %3 left; runs:\n%4")
                                .arg(i + 1).arg(triesLeft(stateA)).arg(triesLeft(stateB)).arg(runs.join('\n'))));
    }
    QCOMPARE(reports.passwordRequests().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const PasswordRequest &asked = reports.passwordRequests().at(i);
        QCOMPARE(asked.why, Why::Wanted); // never "the last password was wrong"
        QVERIFY2(DeviceList::samePin(asked.pin, i == 0 ? PinA : PinB), qPrintable(asked.pin));
        QCOMPARE(asked.triesLeft, 10);
    }
    // -1: that device has not been opened yet.
    QCOMPARE(tries, (QList<QList<int>>{{10, -1}, {10, 10}}));
    QCOMPARE(triesLeft(stateA), 10);
    QCOMPARE(triesLeft(stateB), 10);
    // A password goes only with the PIN of the device that took it.
    for (const QString &run : runs)
        QVERIFY2(!run.endsWith("-F yes") || run.startsWith("-p " + PinA) || run.startsWith("-p " + PinA.toUpper())
                     || run.startsWith("-p " + PinB) || run.startsWith("-p " + PinB.toUpper()),
                 qPrintable(runs.join('\n')));
    QVERIFY(!form.Memo1->toPlainText().contains("alpha-pw"));
    QVERIFY(!form.Memo1->toPlainText().contains("beta-pw"));
}

void TestRealLoader::passwordGivenBeforehand_data()
{
    // As the command line captures: a password read before the first run (--password-stdin),
    // or none and no one to ask (no terminal), which ends the capture unanswered.
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("sent");    // passwords that went to the device
    QTest::addColumn<int>("tries");   // left afterwards, of 10
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("runs");
    QTest::newRow("first contact, none given") << QString() << 0 << 10 << false << QStringList{"-p none -F no"};
    QTest::newRow("a wrong one") << QString("guess") << 1 << 9 << false << QStringList{"-p none -F yes"};
    QTest::newRow("the right one") << QString("s3cret") << 1 << 10 << true << QStringList{"-p none -F yes"};
}

void TestRealLoader::passwordGivenBeforehand()
{
    QFETCH(QString, given);
    QFETCH(int, sent);
    QFETCH(int, tries);
    QFETCH(bool, saved);
    QFETCH(QStringList, runs);
    TestHome home;
    const QString state = home.path() + "/tries";
    RealLoader loader(home, {{"FAKEBERRY_PASSWORD", "s3cret"}, {"FAKEBERRY_STATE", QFile::encodeName(state)}});
    TestSession s;
    s.request().password = given;
    QVERIFY(s.capture());
    QCOMPARE(s.ended(), 1);
    const CaptureSession::Outcome outcome = s.outcomes().first();
    QCOMPARE(outcome.kind, saved ? CaptureSession::Outcome::Kind::Saved : CaptureSession::Outcome::Kind::PasswordUnanswered);
    QCOMPARE(outcome.passwordsSent, sent);
    QVERIFY(!outcome.emptyCounted);
    QCOMPARE(triesLeft(state), tries);
    QCOMPARE(loader.takeRuns(), runs);
    if (!saved) {
        QCOMPARE(outcome.unanswered.triesLeft, tries);
        QVERIFY2(DeviceList::samePin(outcome.unanswered.pin, PinA), qPrintable(outcome.unanswered.pin));
    }
}

void TestRealLoader::seriesGoesToItsFirstDeviceOnly()
{
    // A locked handheld, then another locked one on the same cable from the third shot on:
    // the password is asked once, and the other device is never sent it nor captured.
    TestHome home;
    const QString stateA = home.path() + "/tries-a", stateB = home.path() + "/tries-b";
    const QString bin = home.path() + "/bin", swapped = home.path() + "/plugged-b";
    QVERIFY(writeFile(swapped, "FAKEBERRY_PIN='" + PinB + "'\nFAKEBERRY_PASSWORD='beta-pw'\nFAKEBERRY_STATE='"
                                   + QFile::encodeName(stateB) + "'\n"));
    // Two runs for the first shot (the first contact sends no password), one for the second.
    RealLoader loader(home, {},
                      "[ $(wc -l < '" + QFile::encodeName(bin + "/runs") + "') -ge 4 ] && cp '" + QFile::encodeName(swapped)
                          + "' '" + QFile::encodeName(bin + "/plugged") + "'");
    loader.plug({{"FAKEBERRY_PIN", PinA}, {"FAKEBERRY_PASSWORD", "alpha-pw"}, {"FAKEBERRY_STATE", QFile::encodeName(stateA)}});
    ReportRecorder reports;
    reports.answerPasswords({QString("alpha-pw"), QString("beta-pw")});
    Reports::setSeriesHook([](const CaptureSeries::Plan &) { return std::optional<CaptureSeries::Plan>({1, 5, false}); });
    TForm_Main form;
    form.show();
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->click();
    const bool over = ended.wait(60000);
    Reports::setSeriesHook({});
    QVERIFY(over);
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.all().size(), 1);
    QVERIFY2(reports.last().text.startsWith("连续抓图在第 3 张停止了（在此之前存了 2 张）。"), qPrintable(reports.last().text));
    QCOMPARE(filesIn(home.path()).filter(".jpg"), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
    QString why;
    QVERIFY2(isScreenOf(home.path() + "/kxshot2.jpg", 0, &why), qPrintable(why));
    // The later shots name the first device; the other one spent no try.
    const QStringList runs = loader.takeRuns();
    QCOMPARE(runs, (QStringList{"-p none -F no", "-p 2A5C3F10 -F yes", "-p 2A5C3F10 -F yes", "-p 2A5C3F10 -F yes"}));
    QCOMPARE(triesLeft(stateA), 10);
    QVERIFY(triesLeft(stateB) == -1 || triesLeft(stateB) == 10);
}

QTEST_MAIN(TestRealLoader)
#include "tst_realloader.moc"
