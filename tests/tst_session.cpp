// The capture session without a window: what it tells its front end, and the device
// password's asking and keeping, against the simulated handheld's locked device.
#include "tests/support/filemetadata.h"
#include "tests/support/testsupport.h"

#include "capture/loader/failurecause.h"
#include "capture/saving/bitmaprefusal.h"
#include "common/kestrixerror.h"
#include "common/version.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using FailureCause::Cause;
using Kind = CaptureSession::Failure::Kind;
using Why = PasswordRequest::Why;

Q_DECLARE_METATYPE(FailureCause::Cause)
Q_DECLARE_METATYPE(CaptureSession::Failure::Kind)

namespace {

// ASCII: on Windows the loader reads its arguments in the system's code page.
const QByteArray Secret = "s3cr3t-Pa55 x";

} // namespace

class TestCaptureSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(LoaderRun::canListDevices(), loaderListsDevicesHere()); }
    void savedTellsThePictureAndThePath();
    void failuresTellTheirKindAndCause_data();
    void failuresTellTheirKindAndCause();
    void stopSaysNothing();
    void wrongThenRight_data();
    void wrongThenRight();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void tooFewTriesAsksNothing_data();
    void tooFewTriesAsksNothing();
    void restartAsksFirst();
    void successWithoutPasswordClearsTheFlag();
    void withoutPasswordToALockedDevice_data();
    void withoutPasswordToALockedDevice();
    void settingsWriteFailsAtSaving();
    void cancelEndsTheLoader();
    void passwordTheLoaderCannotReceive();
    void filesSayWhenAndFromWhat_data();
    void filesSayWhenAndFromWhat();
};

void TestCaptureSession::savedTellsThePictureAndThePath()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "300"}, {"KXSIM_HEIGHT", "200"}, {"KXSIM_BPP", "24"}});
    TestSession s;
    QStringList told;
    QList<int> countersWhenDecoded;
    QObject::connect(&s.session(), &CaptureSession::decoded, [&](const QImage &picture) {
        told << "decoded " + QString::number(picture.width()) + "x" + QString::number(picture.height());
        countersWhenDecoded << home.configValue("jishu").toInt();
    });
    QObject::connect(&s.session(), &CaptureSession::finished, [&](const CaptureSession::Outcome &outcome) {
        told << "finished " + QString::number(int(outcome.kind));
    });
    QVERIFY(s.capture());
    QCOMPARE(told, (QStringList{"decoded 300x200", "finished 0"}));
    // Decoded before it is numbered.
    QCOMPARE(countersWhenDecoded, QList<int>{0});
    QVERIFY(s.failures().isEmpty());
    QCOMPARE(s.saves().size(), 1);
    const CaptureSession::Outcome saved = s.saves().first();
    QCOMPARE(saved.paths, QStringList{saved.path});
    QCOMPARE(saved.path, home.path() + "/kxshot1.jpg");
    QCOMPARE(saved.number, 1);
    QCOMPARE(s.request().counter, 1);
    QCOMPARE(home.configValue("jishu"), QString("1"));
    // The picture is the screen the simulated handheld wrote.
    const RgbImage screen = decodeBitmap(SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "300"}, {"KXSIM_HEIGHT", "200"},
                                                                    {"KXSIM_BPP", "24"}})).value();
    QCOMPARE(saved.picture.size(), QSize(screen.width, screen.height));
    for (const QPoint p : {QPoint(0, 0), QPoint(299, 0), QPoint(150, 100), QPoint(0, 199), QPoint(299, 199)}) {
        const auto *px = static_cast<const std::uint8_t *>(screen.rowBytes(p.y())) + p.x() * 3; // blue first
        QCOMPARE(saved.picture.pixel(p), qRgb(px[2], px[1], px[0]));
    }
    QVERIFY(s.output().contains("Taking screenshot"));
    QVERIFY(home.workFoldersLeft().isEmpty());

    // A number taken by a file already there is used up, in memory and in the store.
    QVERIFY(writeFile(home.path() + "/kxshot2.jpg", "someone else's"));
    QVERIFY(s.capture());
    QCOMPARE(s.saves().last().path, home.path() + "/kxshot3.jpg");
    QCOMPARE(s.saves().last().number, 3);
    QCOMPARE(s.request().counter, 3);
    QCOMPARE(home.configValue("jishu"), QString("3"));
    QCOMPARE(readFile(home.path() + "/kxshot2.jpg"), QByteArray("someone else's"));
}

void TestCaptureSession::failuresTellTheirKindAndCause_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said"); // in the details
    QTest::addColumn<bool>("decoded");
    QTest::newRow("no device") << QByteArray("nodevice") << 30000 << Kind::Message << Cause::NoDevice
                               << "找不到设备：请检查 usb 线是否插好、设备是否开机；若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。"
                               << "No device selected, or PIN not found" << false;
    QTest::newRow("hung loader") << QByteArray("hang") << 300 << Kind::Message << Cause::TimedOut
                                 << "抓图超时：加载工具 0.3 秒内没有结束，也许设备没有响应，或 usb 线没连接好！"
                                    "请拔下设备重新插上再试。"
                                 << "Waiting for device" << false;
    QTest::newRow("broken bitmap") << QByteArray("invalid") << 30000 << Kind::Error << Cause::None
                                   << BitmapRefusal::invalidText() << "Taking screenshot" << false;
}

void TestCaptureSession::failuresTellTheirKindAndCause()
{
    QFETCH(QByteArray, mode);
    QFETCH(int, timeoutMs);
    QFETCH(Kind, kind);
    QFETCH(Cause, cause);
    QFETCH(QString, text);
    QFETCH(QString, said);
    QFETCH(bool, decoded);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", mode}});
    TestSession s;
    s.request().timeoutMs = timeoutMs;
    QSignalSpy pictures(&s.session(), &CaptureSession::decoded);
    QVERIFY(s.capture());
    QCOMPARE(s.failures().size(), 1);
    QCOMPARE(s.lastFailure().kind, kind);
    QCOMPARE(s.lastFailure().cause, cause);
    QCOMPARE(s.lastFailure().text, text);
    QVERIFY2(s.lastFailure().details.contains(said), qPrintable(s.lastFailure().details));
    QCOMPARE(pictures.count() > 0, decoded);
    QVERIFY(s.saves().isEmpty());
    QCOMPARE(s.ended(), 1);
    QCOMPARE(s.request().counter, 0);
    QVERIFY(filesIn(home.path()).isEmpty());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestCaptureSession::stopSaysNothing()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    TestSession s;
    QVERIFY(s.session().start(s.request()));
    QVERIFY(s.session().isRunning());
    QVERIFY(!s.session().start(s.request())); // one at a time
    QTRY_VERIFY(s.output().contains("helper pid"));
    const qint64 helper = QRegularExpression("helper pid (\\d+)").match(QString::fromUtf8(s.output())).captured(1).toLongLong();
    s.session().stop();
    QVERIFY(!s.session().isRunning());
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QCOMPARE(s.ended(), 0);
    QVERIFY(s.failures().isEmpty());
}

void TestCaptureSession::wrongThenRight_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QList<Why>>("asked");
    QTest::addColumn<QList<int>>("triesWhenAsked");
    // triesWhenAsked: -1 while the device has counted nothing (no state file yet).
    // Our bjavaloader, given no password, stops at the challenge: no try is spent until one is typed.
    QTest::newRow("bjavaloader") << QByteArray("bjavaloader") << QList<Why>{Why::Wanted, Why::Rejected}
                                 << QList<int>{-1, 9};
    // Barry as released offers an empty password first, which the device counts.
    QTest::newRow("bjavaloader 0.19") << QByteArray("bjavaloader-0.19") << QList<Why>{Why::Wanted, Why::Rejected}
                                      << QList<int>{9, 8};
    // JavaLoader asks on its console.
    QTest::newRow("console") << QByteArray("console") << QList<Why>{Why::Wanted, Why::Rejected} << QList<int>{-1, 9};
}

void TestCaptureSession::wrongThenRight()
{
    QFETCH(QByteArray, style);
    QFETCH(QList<Why>, asked);
    QFETCH(QList<int>, triesWhenAsked);

    TestHome home;
    const QString state = home.path() + "/../" + QFileInfo(home.path()).fileName() + ".tries";
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", style}});
    TestSession s;
    QList<int> tries;
    s.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
    s.answerPasswords({QString("wrong"), QString::fromUtf8(Secret)});
    QVERIFY(s.capture());
    QFile::remove(state + ".keep");
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.lastFailure().text + "\n" + s.lastFailure().details));
    QList<Why> why;
    for (const PasswordRequest &request : s.passwordRequests())
        why << request.why;
    QCOMPARE(why, asked);
    QCOMPARE(tries.size(), triesWhenAsked.size());
    QCOMPARE(tries, triesWhenAsked);
    QCOMPARE(triesLeft(state), 10); // the right password restores them
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
    // The flag is the device's, by the PIN it named.
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    QVERIFY(!home.hasConfigValue("askpassword"));

    // The password stays in memory: the next capture asks nothing and spends nothing.
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), asked.size());
    QVERIFY(QFile::exists(home.path() + "/kxshot2.jpg"));
    QFile::remove(state);
}

void TestCaptureSession::cancelSendsNothing_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<bool>("triedEmpty");
    QTest::addColumn<int>("tries"); // left afterwards, of 8
    QTest::addColumn<int>("told");  // the tries the loader said are left
    QTest::newRow("bjavaloader") << QByteArray("bjavaloader") << false << 8 << 8;
    // Barry as released offered the empty password, which cost one try, and counts none.
    QTest::newRow("bjavaloader 0.19") << QByteArray("bjavaloader-0.19") << true << 7 << -1;
}

void TestCaptureSession::cancelSendsNothing()
{
    QFETCH(QByteArray, style);
    QFETCH(bool, triedEmpty);
    QFETCH(int, tries);
    QFETCH(int, told);
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "8\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", style}});
    TestSession s;
    s.answerPasswords({std::nullopt});
    QVERIFY(s.capture());
    // Cancel costs nothing more than the first run did.
    QCOMPARE(s.passwordRequests().size(), 1);
    QCOMPARE(s.passwordRequests().first().triedEmpty, triedEmpty);
    QCOMPARE(s.passwordRequests().first().triesLeft, told);
    QCOMPARE(triesLeft(state), tries);
    QVERIFY(s.failures().isEmpty());
    QCOMPARE(filesIn(home.path()), QStringList{"tries"});
    QCOMPARE(s.ended(), 1);
    QVERIFY(!s.session().isRunning());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestCaptureSession::tooFewTriesAsksNothing_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("said");
    // Our bjavaloader tells the tries left after each rejection; Barry as released refuses
    // below 3 in so many words; the console loader counts them down.
    QTest::newRow("bjavaloader") << QByteArray("bjavaloader") << QByteArray("Password tries left: 2");
    QTest::newRow("bjavaloader 0.19") << QByteArray("bjavaloader-0.19") << QByteArray("re-cradle the device");
    QTest::newRow("console") << QByteArray("console") << QByteArray("(2 tries left)");
}

void TestCaptureSession::tooFewTriesAsksNothing()
{
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, said);
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "4\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", style}});
    TestSession s;
    s.answerPasswords({QString("wrong1"), QString("wrong2"), QString::fromUtf8(Secret)});
    QVERIFY(s.capture());
    // Two wrong tries, 4 -> 3 -> 2 (with Barry 0.19 the first is its empty password); then
    // the loader says fewer than 3 are left (bjavaloader refuses, the console loader gives
    // the count) and Kestrix asks no more.
    QCOMPARE(triesLeft(state), 2);
    QCOMPARE(s.failures().size(), 1);
    QCOMPARE(s.lastFailure().cause, Cause::TooFewTries);
    QCOMPARE(s.lastFailure().text, FailureCause::message(Cause::TooFewTries));
    QVERIFY(s.lastFailure().details.toUtf8().contains(said));
    QCOMPARE(s.passwordRequests().size(), 2);
    QVERIFY(s.session().tooFewTriesKnown("2a5c3f10"));
    QVERIFY(!s.session().tooFewTriesKnown("3b6d4e21"));

    // Known now: a later capture says so at once, asks nothing and runs nothing, even
    // once the device has its tries back.
    QVERIFY(writeFile(state, "10\n"));
    s.clear();
    const QByteArray output = s.output();
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), 2);
    QCOMPARE(s.failures().size(), 1);
    QCOMPARE(s.lastFailure().kind, Kind::Message);
    QCOMPARE(s.lastFailure().cause, Cause::TooFewTries);
    QCOMPARE(s.lastFailure().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
    // At most the device list was read, to see that the device is still there: no capture ran.
    QVERIFY2(!s.output().mid(output.size()).contains("Connecting"), s.output().mid(output.size()).constData());
    QCOMPARE(triesLeft(state), 10);
    QCOMPARE(s.ended(), 2);
    QVERIFY(filesIn(home.path()) == QStringList{"tries"});
    QVERIFY(home.workFoldersLeft().isEmpty());

    // Another device swapped in on the cable is not that device: where the loader lists the
    // devices it is captured, and the one with too few tries stays refused.
    {
        SimulatedHandheld swapped({{"KXSIM_PINS", "3b6d4e21"}, {"KXSIM_LOCKED", "2a5c3f10"}});
        s.clear();
        QVERIFY(s.capture());
        if (LoaderRun::canListDevices()) {
            QVERIFY2(s.failures().isEmpty(), qPrintable(s.lastFailure().text));
            QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
            QCOMPARE(s.passwordRequests().size(), 2);
        } else {
            QCOMPARE(s.lastFailure().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
        }
        QVERIFY(s.session().tooFewTriesKnown("2a5c3f10"));
    }
    {
        SimulatedHandheld back({{"KXSIM_PINS", "2a5c3f10"}});
        s.clear();
        QVERIFY(s.capture());
        QCOMPARE(s.lastFailure().text, CaptureSession::tooFewTriesKnownText("2A5C3F10"));
        QCOMPARE(triesLeft(state), 10);
    }

    // A new session (a restart) tries again.
    const QString next = LoaderRun::canListDevices() ? "/kxshot2.jpg" : "/kxshot1.jpg";
    TestSession restarted;
    restarted.answerPasswords({QString::fromUtf8(Secret)});
    QVERIFY(restarted.capture());
    QVERIFY2(restarted.failures().isEmpty(), qPrintable(restarted.lastFailure().text));
    QVERIFY(QFile::exists(home.path() + next));
}

void TestCaptureSession::restartAsksFirst()
{
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}});
    {
        TestSession s;
        s.answerPasswords({QString::fromUtf8(Secret)});
        QVERIFY(s.capture());
        QCOMPARE(triesLeft(state), 10);
    }
    // Restarted: the flag asks before the loader runs, so no empty password is offered.
    TestSession s;
    QList<int> tries;
    s.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
    QVERIFY(writeFile(state, "9\n"));
    QVERIFY(s.capture()); // cancelled
    QCOMPARE(s.passwordRequests().size(), 1);
    QCOMPARE(s.passwordRequests().first().why, Why::AskedBefore);
    QCOMPARE(triesLeft(state), 9);
    QVERIFY(s.failures().isEmpty());
    QVERIFY(!QFile::exists(home.path() + "/kxshot2.jpg"));

    s.answerPasswords({QString::fromUtf8(Secret)});
    QVERIFY(s.capture());
    QCOMPARE(tries, (QList<int>{9, 9}));
    QVERIFY(QFile::exists(home.path() + "/kxshot2.jpg"));
    QCOMPARE(triesLeft(state), 10);
}

void TestCaptureSession::successWithoutPasswordClearsTheFlag()
{
    // The device's password was taken off: asked first, the user captures without one.
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    TestSession s;
    s.answerPasswords({PasswordAnswer::withoutPassword()});
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), 1);
    QVERIFY(s.failures().isEmpty());
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
    QCOMPARE(home.configValue("askpassword"), QString("0"));
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), 1);
}

void TestCaptureSession::passwordTheLoaderCannotReceive()
{
    // Where the loader reads its arguments in a code page without the password's characters,
    // nothing is sent: a mangled password would only spend a try.
    const QString password = QString::fromUtf8("pw-密码-\xF0\x9F\x98\x80");
#ifdef Q_OS_WIN
    // An emoji is in no Windows code page but UTF-8.
    const bool receivable = ::GetACP() == CP_UTF8;
#else
    const bool receivable = true; // the bytes go as they are
#endif
    QCOMPARE(LoaderRun::canPass(password), receivable);
    TestHome home;
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "6\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", password.toUtf8()}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", "console"}});
    TestSession s;
    s.answerPasswords({password});
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), 1);
    if (receivable) {
        QVERIFY(s.failures().isEmpty());
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
        QCOMPARE(triesLeft(state), 10);
    } else {
        QCOMPARE(s.failures().size(), 1);
        QCOMPARE(s.lastFailure().kind, Kind::Message);
        QVERIFY(s.lastFailure().text.contains("没有用掉密码机会"));
        QCOMPARE(triesLeft(state), 6);
    }
}

void TestCaptureSession::withoutPasswordToALockedDevice_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<int>("triesWhenAskedAgain");
    // Barry as released, given no password, offers the device an empty one: the user's
    // choice costs a try. Ours and the console loader ask again instead, and nothing is spent.
    QTest::newRow("bjavaloader") << QByteArray("bjavaloader") << 10;
    QTest::newRow("bjavaloader 0.19") << QByteArray("bjavaloader-0.19") << 9;
    QTest::newRow("console") << QByteArray("console") << 10;
}

void TestCaptureSession::withoutPasswordToALockedDevice()
{
    QFETCH(QByteArray, style);
    QFETCH(int, triesWhenAskedAgain);
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "10\n"));
    SimulatedHandheld sim({{"KXSIM_PASSWORD", Secret}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", style}, {"KXSIM_ECHO", "1"}});
    TestSession s;
    QList<int> tries;
    s.onPasswordAsked([&](const PasswordRequest &) { tries << triesLeft(state); });
    // Asked again after the run, "without" is no answer: only a typed password goes.
    s.answerPasswords({PasswordAnswer::withoutPassword(), PasswordAnswer::withoutPassword()});
    QVERIFY(s.capture());
    QCOMPARE(s.passwordRequests().size(), 2);
    QCOMPARE(s.passwordRequests().at(0).why, Why::AskedBefore);
    QCOMPARE(s.passwordRequests().at(1).why, Why::Wanted);
    QCOMPARE(tries, (QList<int>{10, triesWhenAskedAgain}));
    QCOMPARE(triesLeft(state), triesWhenAskedAgain);
    // The loader ran once, without -w: no empty one either.
    QCOMPARE(s.output().count("Command line:"), 1);
    QVERIFY(s.output().contains("Command line: -u screenshot"));
    QVERIFY(s.failures().isEmpty());
    QCOMPARE(filesIn(home.path()), QStringList{"tries"});
}

void TestCaptureSession::settingsWriteFailsAtSaving()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    TestSession s;
    QVERIFY(s.capture());
    QCOMPARE(filesIn(pics), QStringList{"kxshot1.jpg"});
    // The store cannot be written (the settings file turned into a folder): the screenshot
    // is saved all the same, and the user told that its number was not stored.
    QFile::remove(home.configFile());
    QVERIFY(QDir().mkpath(home.configFile()));
    QVERIFY(s.capture());
    QCOMPARE(s.saves().size(), 2);
    QCOMPARE(s.saves().last().path, pics + "/kxshot2.jpg");
    QCOMPARE(s.failures().size(), 1);
    QCOMPARE(s.lastFailure().kind, Kind::Error);
    const QString told = s.lastFailure().text;
    QVERIFY2(told.startsWith("截图已保存：" + QDir::toNativeSeparators(pics + "/kxshot2.jpg") + "\n"), qPrintable(told));
    QVERIFY(told.contains("编号没能存进设置"));
    // Then what the store says of itself, as any failed write of it.
    QString storeSays;
    try {
        SettingsStore::write(SettingsStore::Jishu, "2");
    } catch (const KestrixError &error) {
        storeSays = error.message();
    }
    QVERIFY(storeSays.endsWith("Failed to set data for 'jishu'"));
    QVERIFY2(told.endsWith("（已有的文件不会被覆盖）。\n" + storeSays), qPrintable(told));
    // The counter in memory goes on.
    QVERIFY(s.capture());
    QCOMPARE(s.request().counter, 3);
    QCOMPARE(filesIn(pics), (QStringList{"kxshot1.jpg", "kxshot2.jpg", "kxshot3.jpg"}));

    // The store back, the counter it holds is behind: the files it names are never replaced.
    QVERIFY(QDir().rmdir(home.configFile()));
    QVERIFY(writeFile(home.configFile(), "[General]\njishu=1\nsnappath=" + pics.toUtf8() + "\n"));
    const QByteArray second = readFile(pics + "/kxshot2.jpg");
    TestSession restarted;
    QVERIFY(restarted.capture());
    QVERIFY(restarted.failures().isEmpty());
    QCOMPARE(restarted.saves().last().path, pics + "/kxshot4.jpg");
    QCOMPARE(readFile(pics + "/kxshot2.jpg"), second);
    QCOMPARE(home.configValue("jishu"), QString("4"));
}

void TestCaptureSession::cancelEndsTheLoader()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    TestSession s;
    QVERIFY(!s.session().cancel()); // nothing runs
    QSignalSpy ended(&s.session(), &CaptureSession::finished);
    QVERIFY(s.session().start(s.request()));
    QTRY_VERIFY(s.output().contains("helper pid"));
    const qint64 helper = QRegularExpression("helper pid (\\d+)").match(QString::fromUtf8(s.output())).captured(1).toLongLong();
    QVERIFY(helper > 0);
    QVERIFY(s.session().cancel());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<CaptureSession::Outcome>().kind, CaptureSession::Outcome::Kind::Cancelled);
    QVERIFY(!s.session().isRunning());
    QVERIFY(s.failures().isEmpty());
    QVERIFY(s.saves().isEmpty());
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QVERIFY(!s.session().cancel());

    // The next capture runs as any.
    qunsetenv("KXSIM_MODE");
    QVERIFY(s.capture());
    QCOMPARE(s.saves().size(), 1);
}

void TestCaptureSession::filesSayWhenAndFromWhat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("pins");   // the devices plugged in; with several, the second is chosen
    QTest::addColumn<QByteArray>("zone");   // TZ, POSIX style: no time zone files needed
    QTest::addColumn<QString>("offset");    // what the zone's offset is written as
    QTest::newRow("JPEG, one device, UTC+05:30") << int(SaveFormat::Jpeg) << QByteArray("2a5c3f10") << QByteArray("IST-5:30") << "+05:30";
    QTest::newRow("PNG, one device, UTC-03:30") << int(SaveFormat::Png) << QByteArray("2a5c3f10") << QByteArray("NST3:30") << "-03:30";
    QTest::newRow("both, one device, UTC") << int(SaveFormat::Both) << QByteArray("2a5c3f10") << QByteArray("UTC0") << "+00:00";
    QTest::newRow("JPEG, two devices listed") << int(SaveFormat::Jpeg) << QByteArray("2a5c3f10,3b6d4e21") << QByteArray("CST-8") << "+08:00";
    QTest::newRow("PNG, two devices listed") << int(SaveFormat::Png) << QByteArray("2a5c3f10,3b6d4e21") << QByteArray("NST3:30") << "-03:30";
    QTest::newRow("both, two devices listed") << int(SaveFormat::Both) << QByteArray("2a5c3f10,3b6d4e21") << QByteArray("IST-5:30") << "+05:30";
}

void TestCaptureSession::filesSayWhenAndFromWhat()
{
    QFETCH(int, format);
    QFETCH(QByteArray, pins);
    QFETCH(QByteArray, zone);
    QFETCH(QString, offset);
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    auto restoreZone = qScopeGuard([&] { hadZone ? qputenv("TZ", oldZone) : qunsetenv("TZ"); });
    qputenv("TZ", zone);
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    const QString localOffset = QString("%1%2:%3").arg(seconds < 0 ? '-' : '+')
                                    .arg(qAbs(seconds) / 3600, 2, 10, QChar('0')).arg(qAbs(seconds) / 60 % 60, 2, 10, QChar('0'));
    // Wine takes its zone from the host, not from TZ: there the files must say the local one.
    if (QSysInfo::productType() != QLatin1String("windows"))
        QCOMPARE(localOffset, offset);

    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", pins}});
    const QList<QByteArray> plugged = pins.split(',');
    TestSession s;
    s.request().format = SaveFormat::Format(format);
    s.session().setDevicePrompt([&](const DeviceRequest &) { return std::optional<QString>(QString(plugged.last())); });
    // A loader that cannot list the devices (Windows') is given the PIN, and no model is known.
    const bool listed = plugged.size() > 1 && LoaderRun::canListDevices();
    if (plugged.size() > 1 && !listed)
        s.request().device = QString(plugged.last());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(s.capture());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(s.saves().size(), 1);
    const CaptureSession::Outcome saved = s.saves().first();
    QCOMPARE(saved.paths.size(), format == int(SaveFormat::Both) ? 2 : 1);
    QVERIFY(saved.taken.isValid());
    const QString model = listed ? "Kestrix simulated handheld" : QString();
    QCOMPARE(saved.metadata().model, model);

    for (const QString &path : saved.paths) {
        const QByteArray bytes = readFile(path);
        // No PIN anywhere in the file, in any case.
        for (const QByteArray &pin : plugged)
            QVERIFY2(!bytes.toLower().contains(pin), qPrintable(path + " holds " + pin));
        QString error;
        const QMap<QString, QString> read = readBackMetadata(path, error);
        if (!error.isEmpty())
            SKIP_UNLESS_CI("no reader of the file's metadata");
        QVERIFY2(!read.contains("error"), qPrintable(path + ": " + read.value("error")));
        // When the screen came, in local time with its offset, to the second.
        const QString time = read.value("time");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$").match(time).hasMatch(),
                 qPrintable(path + ": " + time));
        QCOMPARE(time.right(6), localOffset);
        const QDateTime taken = QDateTime::fromString(time, Qt::ISODate);
        QVERIFY2(taken.toSecsSinceEpoch() >= before && taken.toSecsSinceEpoch() <= after, qPrintable(time));
        QCOMPARE(taken.toSecsSinceEpoch(), saved.taken.toSecsSinceEpoch());
        QCOMPARE(read.value("software"), QString("Kestrix " KESTRIX_VERSION_TEXT));
        QCOMPARE(read.contains("model"), !model.isEmpty());
        QCOMPARE(read.value("model"), model);
        // The tests' own reader, the one Windows relies on, reads the same.
        QCOMPARE(ownMetadata(bytes), read);
    }
}

QTEST_MAIN(TestCaptureSession)
#include "tst_session.moc"
