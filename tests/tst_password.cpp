#include "tests/support/testsupport.h"

#include "app/passworddialog.h"
#include "capture/loader/failurecause.h"
#include "capture/loader/outputmask.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_WIN
#include "capture/loader/codepage_win.h"
#endif

using FailureCause::Cause;
using Outcome = LoaderRun::Outcome;
using Why = PasswordRequest::Why;

Q_DECLARE_METATYPE(FailureCause::Cause)
Q_DECLARE_METATYPE(PasswordRequest::Why)

namespace {

// ASCII: on Windows the loader reads its arguments in the system's code page.
const QByteArray Secret = "s3cr3t-Pa55 x";

// How the simulated handheld's echo shows the password's way in: the maker's JavaLoader
// takes it only as an argument (masked in the log); on Linux it comes on standard input.
#ifdef Q_OS_WIN
const QString PasswordOption = QStringLiteral("-w******");
#else
const QString PasswordOption = QStringLiteral("-s");
#endif

// Every file under a folder that holds these bytes.
QStringList filesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (readFile(it.next()).contains(bytes))
            found << it.filePath();
    return found;
}

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(LoaderRun::canListDevices(), loaderListsDevicesHere()); }
    void causes_data();
    void causes();
    void unknownFailureNamesTheLoadersLastLine();
    void timeoutNamesTheBound();
    void maskAcrossReads_data();
    void maskAcrossReads();
    void dialogTexts();
    void dialogWantsAPassword_data();
    void dialogWantsAPassword();
    void consolePromptIsEndedAndAsked();
    void passwordLeavesNoTrace();
    void withoutPasswordThroughTheWindow_data();
    void withoutPasswordThroughTheWindow();
    void tooFewTriesKnownThroughTheWindow();
    void codePagesThatHoldThePassword_data();
    void codePagesThatHoldThePassword();
};

void TestPassword::causes_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("sent"); // the device was answered with a password

    // bjavaloader's own words, as it prints them (a lone newline on stdout before each error).
    QTest::newRow("bjavaloader: password rejected")
        << Outcome::NoBitmap << 1 << "\nBarry::Error caught: Password rejected by device.\n"
        << Cause::PasswordRejected << -1 << true;
    QTest::newRow("bjavaloader: fewer than 3 tries")
        << Outcome::NoBitmap << 1
        << "\nBarry::Error caught: Fewer than 3 password tries remaining in device. Refusing to proceed, to avoid "
           "device zapping itself.  Use a Windows client, or re-cradle the device.\n"
        << Cause::TooFewTries << -1 << false;
    QTest::newRow("bjavaloader: no device")
        << Outcome::NoBitmap << 1 << "No device selected, or PIN not found\n" << Cause::NoDevice << -1 << false;
    const QString probe = "Probe logged 1 exception messages:\nDevice libusb1-1:7: (%1) (-3 (-13), Access): Failed to "
                          "open USB device.  Please check your system's USB device permissions.\n"
                          "No device selected, or PIN not found\n";
    QTest::newRow("bjavaloader: EACCES") << Outcome::NoBitmap << 1 << probe.arg("EACCES")
                                         << Cause::NoPermission << -1 << false;
    QTest::newRow("bjavaloader: EPERM") << Outcome::NoBitmap << 1 << probe.arg("EPERM") << Cause::NoPermission << -1 << false;
    QTest::newRow("bjavaloader: EBUSY") << Outcome::NoBitmap << 1 << probe.arg("EBUSY") << Cause::DeviceBusy << -1 << false;
    QTest::newRow("bjavaloader: USB timeout")
        << Outcome::NoBitmap << 1
        << "Sent packet:\n    00000000: 00 00 08 00 0b 04 00 08\n\nResponse packet:\n\n\n"
           "Usb::Error caught: (-7 (-110), Timeout): Timeout in BulkRead\n"
        << Cause::TimedOut << -1 << false;
    QTest::newRow("adapter: no bjavaloader")
        << Outcome::NoBitmap << 127
        << "bjavaloader-adapter: bjavaloader not found: build it from Barry's source as Kestrix's README says\n"
        << Cause::LoaderMissing << -1 << false;
    QTest::newRow("JavaLoader: no USB driver")
        << Outcome::NoBitmap << 1 << "debug: HRESULT error during Open: 80040154\nError: unable to open port\n"
        << Cause::DriverMissing << -1 << false;
    QTest::newRow("JavaLoader: asks and waits") << Outcome::PasswordPrompt << -1 << "Connecting...\nPassword: "
                                                << Cause::PasswordWanted << -1 << false;
    QTest::newRow("prompt at the time bound") << Outcome::TimedOut << -1 << "Enter device PASSWORD (7 tries left): "
                                              << Cause::PasswordWanted << 7 << false;
    QTest::newRow("prompt read end of input") << Outcome::NoBitmap << 1
                                              << "Device password: \nError: no password given\n"
                                              << Cause::PasswordWanted << -1 << false;
    QTest::newRow("rejected, tries said") << Outcome::NoBitmap << 1
                                          << "Error: Password rejected by device (4 tries left)\n"
                                          << Cause::PasswordRejected << 4 << true;
    QTest::newRow("tries after a colon") << Outcome::NoBitmap << 1 << "Invalid password. Attempts remaining: 5\n"
                                         << Cause::PasswordWanted << 5 << false;
    QTest::newRow("password long before the end")
        << Outcome::NoBitmap << 1 << "Password accepted.\nReading\nscreen\nfailed\nError: transfer broke off\n"
        << Cause::Unknown << -1 << false;
    QTest::newRow("timed out") << Outcome::TimedOut << -1 << "Waiting for device...\n" << Cause::TimedOut << -1 << false;
    QTest::newRow("ended well, no bitmap") << Outcome::NoBitmap << 0 << "Connected.\n" << Cause::NoBitmap << -1 << false;
    QTest::newRow("silent failure") << Outcome::NoBitmap << 1 << "" << Cause::Unknown << -1 << false;
    QTest::newRow("crash") << Outcome::NoBitmap << -1 << "Taking screenshot...\n" << Cause::Unknown << -1 << false;
    QTest::newRow("127 with a password prompt") << Outcome::NoBitmap << 127 << "password:\n" << Cause::PasswordWanted
                                                << -1 << false;
    // Kestrix's bjavaloader: given no password it sends none and says what the device counts.
    const QString atChallenge = "Device PIN: 2a5c3f10\n\nBarry::Error caught: No password specified.\n"
                                "Password tries left: 10\n";
    QTest::newRow("our bjavaloader: no password sent") << Outcome::NoBitmap << 1 << atChallenge
                                                       << Cause::PasswordWanted << 10 << false;
    // Another device's open failure does not hide the answer of the one reached.
    QTest::newRow("our bjavaloader: no password sent, another unopenable")
        << Outcome::NoBitmap << 1
        << "Probe logged 1 exception messages:\nDevice libusb1-1:8: (EACCES) (-3 (-13), Access): Failed to open USB "
           "device.  Please check your system's USB device permissions.\n" + atChallenge
        << Cause::PasswordWanted << 10 << false;
    QTest::newRow("our bjavaloader: rejected")
        << Outcome::NoBitmap << 1
        << "Device PIN: 2a5c3f10\n\nBarry::Error caught: Password rejected by device.\nPassword tries left: 9\n"
        << Cause::PasswordRejected << 9 << true;
    QTest::newRow("our bjavaloader: fewer than 3 tries")
        << Outcome::NoBitmap << 1
        << "Device PIN: 2a5c3f10\n\nBarry::Error caught: Fewer than 3 password tries remaining in device. Refusing "
           "to proceed, to avoid device zapping itself.  Use a Windows client, or re-cradle the device.\n"
           "Password tries left: 2\n"
        << Cause::TooFewTries << 2 << false;
    // Counted wherever it stands: more said after it does not turn it into another cause.
    QTest::newRow("fewer than 3 tries, more said after")
        << Outcome::NoBitmap << 1
        << "Device PIN: 2a5c3f10\nError: Fewer than 3 password tries remaining in device. Refusing to proceed.\n"
           "Closing the device\nReleasing USB interface 0\nUSB closed\nbjavaloader: exit 1\n"
        << Cause::TooFewTries << -1 << false;
    QTest::newRow("adapter: ended well, wrote nothing")
        << Outcome::NoBitmap << 0
        << "bjavaloader - Command line USB Blackberry Java Loader\n"
           "bjavaloader-adapter: bjavaloader ended well but wrote no screenshot to /tmp/x/tmpsnap.bmp\n"
        << Cause::NoBitmap << -1 << false;
    // The adapter's refusal to put a password on an old bjavaloader's command line is no prompt.
    QTest::newRow("adapter: Barry as released, a password")
        << Outcome::NoBitmap << 1
        << "bjavaloader-adapter: bjavaloader takes a device password only on its command line, where every local "
           "user can read it: Kestrix gives it none.\n"
        << Cause::Unknown << -1 << false;
    QTest::newRow("bitmap") << Outcome::BitmapReady << 0 << "Password rejected" << Cause::None << -1 << false;
}

void TestPassword::causes()
{
    QFETCH(Outcome, outcome);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(Cause, cause);
    QFETCH(int, tries);
    QFETCH(bool, sent);
    const FailureCause::Diagnosis d = FailureCause::diagnose(outcome, status, output);
    QCOMPARE(d.cause, cause);
    QCOMPARE(d.triesLeft, tries);
    QCOMPARE(d.passwordSent, sent);
    // Every cause has a message of its own.
    if (cause != Cause::None && cause != Cause::Unknown && cause != Cause::NoBitmap)
        QVERIFY(FailureCause::message(cause) != FailureCause::message(Cause::NoBitmap));
}

void TestPassword::unknownFailureNamesTheLoadersLastLine()
{
    // A loader that ended well and wrote nothing is told so with its own words, not the
    // adapter's note after them, and not as a loose cable.
    const auto wroteNothing = FailureCause::diagnose(
        Outcome::NoBitmap, 0, "Unknown command\nbjavaloader-adapter: bjavaloader ended well but wrote no screenshot\n");
    QCOMPARE(FailureCause::message(wroteNothing),
             FailureCause::message(Cause::NoBitmap) + QString("\n加载工具说：Unknown command"));
    QVERIFY(!FailureCause::message(Cause::NoBitmap).contains("usb"));

    const auto d = FailureCause::diagnose(Outcome::NoBitmap, 1, "Connecting\nError: transfer broke off  \n\n");
    QCOMPARE(FailureCause::message(d), QString("不能抓图，也许 usb 线没连接好！\n加载工具说：Error: transfer broke off"));
    QCOMPARE(FailureCause::message(FailureCause::diagnose(Outcome::NoBitmap, 1, "")),
             QString("不能抓图，也许 usb 线没连接好！"));
}

void TestPassword::timeoutNamesTheBound()
{
    const QString tail = "内没有结束，也许设备没有响应，或 usb 线没连接好！请拔下设备重新插上再试。";
    const auto at = [](int boundMs) {
        return FailureCause::message(FailureCause::diagnose(Outcome::TimedOut, -1, "Waiting for device...\n", boundMs));
    };
    QCOMPARE(at(60000), "抓图超时：加载工具 60 秒" + tail);
    QCOMPARE(at(8000), "抓图超时：加载工具 8 秒" + tail);
    QCOMPARE(at(250), "抓图超时：加载工具 0.25 秒" + tail);
    // A loader that gave up on the device by itself was not ended at any bound of Kestrix's.
    const auto usb = FailureCause::diagnose(Outcome::NoBitmap, 1, "Usb::Error caught: (-7 (-110), Timeout): Timeout in BulkRead\n", 60000);
    QCOMPARE(usb.cause, Cause::TimedOut);
    QCOMPARE(FailureCause::message(usb), QString("抓图超时：设备没有及时响应，也许 usb 线没连接好！请拔下设备重新插上再试。"));
}

void TestPassword::maskAcrossReads_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("whole") << QList<QByteArray>{"pw=abc123 ok\n"} << QByteArray("pw=****** ok\n");
    QTest::newRow("split") << QList<QByteArray>{"pw=ab", "c1", "23 ok"} << QByteArray("pw=****** ok");
    QTest::newRow("byte by byte") << QList<QByteArray>{"a", "b", "c", "1", "2", "3", "a", "b"}
                                  << QByteArray("******ab");
    QTest::newRow("twice, overlapping start") << QList<QByteArray>{"aabc123abc", "123"} << QByteArray("a************");
    QTest::newRow("near miss at the end") << QList<QByteArray>{"abc12", "x"} << QByteArray("abc12x");
    QTest::newRow("other encoding") << QList<QByteArray>{"A\xff\xfe", "Z"} << QByteArray("A******Z");
}

void TestPassword::maskAcrossReads()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, shown);
    OutputMask mask({"abc123", "\xff\xfe"});
    QByteArray out;
    for (const QByteArray &read : reads)
        out += mask.feed(read);
    out += mask.flush();
    QCOMPARE(out, shown);
}

void TestPassword::dialogTexts()
{
    const QStringList asked = PasswordDialog::texts({Why::AskedBefore});
    QVERIFY(asked.join("").contains("不用密码抓图"));
    QVERIFY(asked.join("").contains("可能被记为输错一次"));
    const QStringList rejected = PasswordDialog::texts({Why::Rejected, 6});
    QVERIFY(rejected.first().contains("上次输入的密码不对"));
    QVERIFY(rejected.contains("设备还剩 6 次密码机会。"));
    QVERIFY(rejected.last().contains("设备会清除自己的全部数据"));
    QVERIFY(PasswordDialog::texts({Why::Wanted, -1, true}).join("").contains("记为输错一次"));
    QVERIFY(!PasswordDialog::texts({Why::Wanted}).join("").contains("次密码机会。"));
    // The device that asks is named first, whenever it is known.
    PasswordRequest named{Why::Wanted, 9};
    named.pin = "2A5C3F10";
    QCOMPARE(PasswordDialog::texts(named).first(), QString("设备：PIN 2A5C3F10"));
    named.description = "RIM 8700 (fakeberry)";
    QCOMPARE(PasswordDialog::texts(named).first(), QString("设备：PIN 2A5C3F10（RIM 8700 (fakeberry)）"));
    QVERIFY(!PasswordDialog::texts({Why::Wanted}).first().startsWith("设备："));
}

void TestPassword::dialogWantsAPassword_data()
{
    QTest::addColumn<Why>("why");
    QTest::newRow("asked before the loader runs") << Why::AskedBefore;
    QTest::newRow("the loader asks") << Why::Wanted;
    QTest::newRow("rejected") << Why::Rejected;
}

void TestPassword::dialogWantsAPassword()
{
    // OK waits for a typed password, whatever the request; Enter on the empty field does
    // nothing. Only asked before the loader runs is there a way to capture without one,
    // and it is not what Enter presses.
    QFETCH(Why, why);
    PasswordDialog dialog({why});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *field = dialog.findChild<QLineEdit *>("password");
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QPushButton *ok = dialog.okButton();
    QCOMPARE(ok->text(), QString("抓图"));
    QVERIFY(ok->isDefault());
    QVERIFY(!ok->isEnabled());
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    QVERIFY(finished.isEmpty());
    QVERIFY(dialog.isVisible());

    QPushButton *without = dialog.withoutPasswordButton();
    QCOMPARE(without != nullptr, why == Why::AskedBefore);
    QStringList captions;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        captions << button->text();
    QCOMPARE(captions.contains("不用密码抓图"), why == Why::AskedBefore);
    if (without) {
        QVERIFY(!without->isDefault());
        QVERIFY(!without->autoDefault());
    }

    QTest::keyClicks(field, "x1");
    QVERIFY(ok->isEnabled());
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(field, "x1");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.takePassword(), QString("x1"));
    QVERIFY(field->text().isEmpty());

    if (without) {
        // Chosen, it says so, whatever the field holds, and sends nothing typed.
        PasswordDialog again({why});
        again.show();
        QTest::keyClicks(again.findChild<QLineEdit *>("password"), "typed");
        QTest::mouseClick(again.withoutPasswordButton(), Qt::LeftButton);
        QCOMPARE(again.result(), PasswordDialog::WithoutPassword);
        QVERIFY(!again.isVisible());
    }
}

void TestPassword::consolePromptIsEndedAndAsked()
{
    // A loader that asks on its console and waits is ended once the prompt has stood for a
    // while, long before the time bound, with what it started.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_TRIES", "7"}});
    ReportRecorder reports;
    TForm_Main form;
    form.setLoaderTimeoutMs(50000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(captureAndWait(form));
    QVERIFY(clock.elapsed() < 40000);
    QVERIFY(reports.empty());
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.passwordRequests().first().why, Why::Wanted);
    QCOMPARE(reports.passwordRequests().first().triesLeft, 7);
    QVERIFY(form.Memo1->toPlainText().contains("Enter password (7 tries left)"));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QVERIFY(form.ButtonSnap->isEnabled());
}

void TestPassword::passwordLeavesNoTrace()
{
    // A loader that repeats its command line and the password it read, and a wrong
    // password first.
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_ECHO", "2"}});
    const QString wrong = "wrong-Pa55";
    ReportRecorder reports;
    reports.answerPasswords({wrong, QString::fromUtf8(Secret)});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
    // The loader got it, on Linux through its standard input only ...
    QVERIFY(form.Memo1->toPlainText().contains(PasswordOption + " -u screenshot"));
    // ... where it read it there, what it repeats of it is asterisks ...
    QCOMPARE(form.Memo1->toPlainText().contains("Password from standard input: ******\n"), PasswordOption == "-s");
    // ... and it is nowhere to be read: not in the log, the settings or any file.
    for (const QByteArray &secret : {Secret, wrong.toUtf8()}) {
        QVERIFY(!form.Memo1->toPlainText().toUtf8().contains(secret));
        QVERIFY2(filesHolding(home.path(), secret).isEmpty(), qPrintable(filesHolding(home.path(), secret).join(' ')));
    }
    QVERIFY(home.workFoldersLeft().isEmpty());

    // A failure's details are masked too.
    QVERIFY(writeFile(state, "2\n"));
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.last().text, FailureCause::message(Cause::TooFewTries));
    QVERIFY(reports.last().details.contains(PasswordOption));
    QVERIFY(!reports.last().details.toUtf8().contains(Secret));
}

void TestPassword::withoutPasswordThroughTheWindow_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<bool>("triedEmpty");
    // Our bjavaloader sends nothing without a password.
    QTest::newRow("bjavaloader") << QByteArray("bjavaloader") << false;
    // Barry as released offers an empty one, which costs the try the user chose to risk.
    QTest::newRow("bjavaloader 0.19") << QByteArray("bjavaloader-0.19") << true;
}

void TestPassword::withoutPasswordThroughTheWindow()
{
    // Restarted, the window asks first; the user says the device has no password any more,
    // but it has: the window then asks for the password.
    QFETCH(QByteArray, style);
    QFETCH(bool, triedEmpty);
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "10\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", style}});
    ReportRecorder reports;
    TForm_Main form;
    QList<int> tries;
    QStringList lines;
    reports.onPasswordAsked([&](const PasswordRequest &) {
        tries << triesLeft(state);
        lines << form.Label2->text();
    });
    reports.answerPasswords({PasswordAnswer::withoutPassword(), QString::fromUtf8(Secret)});
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QCOMPARE(reports.passwordRequests().size(), 2);
    QCOMPARE(reports.passwordRequests().at(0).why, Why::AskedBefore);
    QCOMPARE(reports.passwordRequests().at(1).why, Why::Wanted);
    QCOMPARE(reports.passwordRequests().at(1).triedEmpty, triedEmpty);
    QCOMPARE(tries, (QList<int>{10, 10 - int(triedEmpty)}));
    QCOMPARE(lines, (QStringList{"正在等待输入设备密码…", "正在等待输入设备密码…"}));
    QCOMPARE(triesLeft(state), 10);
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(home.path() + "/kxshot1.jpg"));
}

void TestPassword::tooFewTriesKnownThroughTheWindow()
{
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "2\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}});
    ReportRecorder reports;
    reports.answerPasswords({QString::fromUtf8(Secret), QString::fromUtf8(Secret)});
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(Cause::TooFewTries));
    QVERIFY(reports.passwordRequests().isEmpty());
    QCOMPARE(form.Label2->text(), QString("这次没有抓到图。"));

    // The window knows it now: the next click says so at once, asks for no password and
    // runs no capture, whatever the device would say (where the loader lists the devices,
    // the list is read, at no try's cost, to see that it is still that device).
    QVERIFY(writeFile(state, "10\n"));
    const QString log = form.Memo1->toPlainText();
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 2);
    QCOMPARE(reports.last().kind, Reports::Kind::Message);
    QCOMPARE(reports.last().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
    QVERIFY(reports.last().text.contains("重新打开 Kestrix"));
    QVERIFY(reports.passwordRequests().isEmpty());
    QCOMPARE(form.Memo1->toPlainText(),
             log + (LoaderRun::canListDevices() ? "2a5c3f10, Kestrix simulated handheld\n" : ""));
    QCOMPARE(triesLeft(state), 10);
    QCOMPARE(filesIn(home.path()), QStringList{"tries"});
    QVERIFY(form.ButtonSnap->isEnabled());
}

void TestPassword::codePagesThatHoldThePassword_data()
{
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("intact");
    const QString chinese = QString::fromUtf8("pw-密码");
    QTest::newRow("UTF-8, Chinese and an emoji") << 65001u << QString::fromUtf8("pw-密码-\xF0\x9F\x98\x80") << true;
    QTest::newRow("UTF-8, a lone surrogate") << 65001u << (QStringLiteral("pw-") + QChar(0xD800)) << false;
    QTest::newRow("GBK, Chinese") << 936u << chinese << true;
    QTest::newRow("Western, Chinese") << 1252u << chinese << false;
    QTest::newRow("Western, accents") << 1252u << QString::fromUtf8("pässwört") << true;
    // Best fit would send "a" for "ā": a different password.
    QTest::newRow("Western, a best-fit look-alike") << 1252u << QString::fromUtf8("pā") << false;
}

void TestPassword::codePagesThatHoldThePassword()
{
#ifdef Q_OS_WIN
    QFETCH(uint, codePage);
    QFETCH(QString, password);
    QFETCH(bool, intact);
    QCOMPARE(Platform::arrivesIntactIn(codePage, password), intact);
#else
    QSKIP("a console program on Windows reads its arguments in a code page; elsewhere the bytes go as they are");
#endif
}

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
