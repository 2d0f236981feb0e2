// A series of captures: one shot after another through one session, against the simulated
// handheld; then the window's 连续抓图… as a user drives it.
#include "tests/support/manualclock.h"
#include "tests/support/testsupport.h"

#include "app/deviceline.h"
#include "capture/loader/loaderrun.h"
#include "capture/session/captureseries.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Kind = CaptureSession::Outcome::Kind;
using End = CaptureSeries::Result::End;

namespace {

// A series driven as a front end drives it, on a clock the test moves: each shot takes
// `shotMs` of it, and between shots it goes on a millisecond at a time, so every start and
// every second told has its exact moment whatever the machine's speed.
struct SeriesRun
{
    TestSession s;
    ManualClock clock;
    qint64 shotMs = 0;
    // Connected before the series takes the same signal: a shot's time has passed when it
    // hears of its end.
    QMetaObject::Connection shotTime =
        QObject::connect(&s.session(), &CaptureSession::finished, [this] { clock.advance(shotMs); });
    CaptureSeries series{&s.session(), nullptr, &clock};
    QList<qint64> started; // each shot's start on the clock
    QStringList waits;     // each second told, and when
    QList<CaptureSession::Outcome> shots;
    std::optional<CaptureSeries::Result> result;

    SeriesRun()
    {
        QObject::connect(&series, &CaptureSeries::shotStarted, [this](int) { started << clock.now(); });
        QObject::connect(&series, &CaptureSeries::waiting, [this](int next, int seconds) {
            waits << QString("shot %1 in %2 s at %3 ms").arg(next).arg(seconds).arg(clock.now());
        });
        QObject::connect(&series, &CaptureSeries::shotEnded, [this](const CaptureSession::Outcome &o, int) { shots << o; });
        QObject::connect(&series, &CaptureSeries::finished, [this](const CaptureSeries::Result &r) { result = r; });
    }

    // False when the series would not start, a shot did not end within `shotTimeoutMs`, or
    // the series was still going an hour on.
    bool run(const CaptureSeries::Plan &plan, int shotTimeoutMs = 60000)
    {
        if (!series.start(s.request(), plan))
            return false;
        while (!result) {
            if (started.size() > shots.size()) {
                if (!QTest::qWaitFor([this] { return result || started.size() == shots.size(); }, shotTimeoutMs))
                    return false;
            } else if (clock.now() < 3600 * 1000) {
                // A shot due now starts before the clock moves on.
                QCoreApplication::processEvents();
                if (!result && started.size() == shots.size())
                    clock.advance(1);
            } else {
                return false;
            }
        }
        return !series.isRunning() && !s.session().isRunning();
    }

    // The numbers of the saved shots, in the order they were taken. Skipped, failed and cancelled
    // shots stay in `shots` but add nothing here.
    QList<int> numbers() const
    {
        QList<int> numbers;
        for (const CaptureSession::Outcome &o : shots)
            if (o.kind == Kind::Saved)
                numbers << o.number;
        return numbers;
    }
};

// Writes the modes the simulated handheld works through, one line a shot. The file is closed on
// return, so its content is on disk before a loader reads it. An empty path means it could not be
// opened.
QString modeFile(const TestHome &home, const QByteArray &modes)
{
    const QString path = home.path() + "/modes";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(modes);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file from passing for an empty one, and shows up in the message
    // of a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Answers the series dialog with `plan` for the life of the object.
struct SeriesAnswer
{
    explicit SeriesAnswer(const CaptureSeries::Plan &plan)
    {
        // The plan is copied into the hook, so a temporary passed by the test may go at once. The
        // plan the dialog would have started from is ignored.
        Reports::setSeriesHook([plan](const CaptureSeries::Plan &) { return std::optional<CaptureSeries::Plan>(plan); });
    }
    // The hook is shared by the whole program: left in place, it would answer the dialog in later
    // tests. For the same reason two of these should not overlap, as the first to go clears the
    // other's answer.
    ~SeriesAnswer() { Reports::setSeriesHook({}); }
};

} // namespace

class TestCaptureSeries : public QObject
{
    Q_OBJECT

private slots:
    void shotsComeAtTheInterval_data();
    void shotsComeAtTheInterval();
    void sameScreenIsSkipped_data();
    void sameScreenIsSkipped();
    void firstFailureEndsTheSeries_data();
    void firstFailureEndsTheSeries();
    void laterShotsGoToTheFirstDeviceOnly();
    void passwordIsAskedOnce_data();
    void passwordIsAskedOnce();
    void stopBetweenAndDuringShots_data();
    void stopBetweenAndDuringShots();

    void windowShowsTheSeriesLine();
    void escapeStopsTheWindowsSeries();
    void windowTellsWhichShotFailed_data();
    void windowTellsWhichShotFailed();
    void windowKeepsTheSavedScreenOverSkippedOnes();
    void windowTellsAShotThatWantsThePasswordAgain();
    void windowsSeriesStopsWhenANumberCannotBeStored();
};

void TestCaptureSeries::shotsComeAtTheInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<qint64>("shotMs"); // what each shot takes
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<QStringList>("waits");
    // The interval from the last shot's start, its seconds told as they go down.
    QTest::newRow("quick shots") << 1 << qint64(0) << QList<qint64>{0, 1000, 2000}
                                 << QStringList{"shot 2 in 1 s at 0 ms", "shot 3 in 1 s at 1000 ms"};
    QTest::newRow("shots taking part of the interval")
        << 3 << qint64(400) << QList<qint64>{0, 3000, 6000}
        << QStringList{"shot 2 in 3 s at 400 ms", "shot 2 in 2 s at 1000 ms", "shot 2 in 1 s at 2000 ms",
                       "shot 3 in 3 s at 3400 ms", "shot 3 in 2 s at 4000 ms", "shot 3 in 1 s at 5000 ms"};
    // A shot as long as the interval or longer: the next one at once, nothing to wait for.
    QTest::newRow("shots as long as the interval") << 1 << qint64(1000) << QList<qint64>{0, 1000, 2000} << QStringList{};
    QTest::newRow("shots longer than the interval") << 1 << qint64(1300) << QList<qint64>{0, 1300, 2600} << QStringList{};
}

void TestCaptureSeries::shotsComeAtTheInterval()
{
    QFETCH(int, interval);
    QFETCH(qint64, shotMs);
    QFETCH(QList<qint64>, starts);
    QFETCH(QStringList, waits);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    SeriesRun t;
    t.shotMs = shotMs;
    QVERIFY(t.run({interval, 3, false}));
    QCOMPARE(int(t.result->end), int(End::Done));
    QCOMPARE(t.result->saved, 3);
    QCOMPARE(t.numbers(), (QList<int>{1, 2, 3}));
    for (int n = 1; n <= 3; ++n)
        QVERIFY(QFile::exists(home.path() + QString("/kxshot%1.jpg").arg(n)));
    QCOMPARE(home.configValue("jishu"), QString("3"));
    QCOMPARE(t.started, starts);
    QCOMPARE(t.waits, waits);
}

void TestCaptureSeries::sameScreenIsSkipped_data()
{
    QTest::addColumn<bool>("skipSame");
    QTest::addColumn<QByteArray>("clock"); // the screen's clock; empty: the time, a new screen each shot
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("a still screen, skipped") << true << QByteArray("12:00:00.000") << QList<int>{1};
    QTest::newRow("a still screen, kept") << false << QByteArray("12:00:00.000") << QList<int>{1, 2, 3};
    QTest::newRow("a changing screen") << true << QByteArray() << QList<int>{1, 2, 3};
}

void TestCaptureSeries::sameScreenIsSkipped()
{
    QFETCH(bool, skipSame);
    QFETCH(QByteArray, clock);
    QFETCH(QList<int>, numbers);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    if (!clock.isEmpty())
        qputenv("KXSIM_CLOCK", clock);
    SeriesRun t;
    QSignalSpy told(&t.s.session(), &CaptureSession::decoded);
    const bool ran = t.run({0, 3, skipSame});
    qunsetenv("KXSIM_CLOCK");
    QVERIFY(ran);
    // Only a screen that will be saved is handed on to be shown.
    QCOMPARE(told.size(), numbers.size());
    QCOMPARE(int(t.result->end), int(End::Done));
    QCOMPARE(t.shots.size(), 3);
    QCOMPARE(t.numbers(), numbers);
    QCOMPARE(t.result->skipped, 3 - int(numbers.size()));
    // A skipped screen takes no number: the next capture's is the next free one.
    QCOMPARE(home.configValue("jishu"), QString::number(numbers.size()));
    QCOMPARE(filesIn(home.path()).filter(".jpg").size(), numbers.size());
}

void TestCaptureSeries::firstFailureEndsTheSeries_data()
{
    // The third line is a good shot on purpose: a series that went on past the failure would save
    // it, and the checks on files and modes would show it.
    QTest::addColumn<QByteArray>("modes"); // one a shot
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("cause");
    QTest::newRow("unplugged at the second shot")
        << QByteArray("ok\nnodevice\nok\n") << int(CaptureSession::Failure::Step::Loader) << int(FailureCause::Cause::NoDevice);
    QTest::newRow("no bitmap at the second shot")
        << QByteArray("ok\ninvalid\nok\n") << int(CaptureSession::Failure::Step::Bitmap) << int(FailureCause::Cause::None);
}

void TestCaptureSeries::firstFailureEndsTheSeries()
{
    QFETCH(QByteArray, modes);
    QFETCH(int, step);
    QFETCH(int, cause);
    TestHome home;
    const QString modes_ = modeFile(home, modes);
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_MODE_FILE", modes_.toLocal8Bit()}});
    SeriesRun t;
    QVERIFY(t.run({1, 3, false}));
    QCOMPARE(int(t.result->end), int(End::Failed));
    // The failed shot counts among the shots taken, so 2 shots with 1 saved.
    QCOMPARE(t.result->shots, 2);
    QCOMPARE(t.result->saved, 1);
    QCOMPARE(int(t.result->last.kind), int(Kind::Failed));
    QCOMPARE(int(t.result->last.failure.step), step);
    QCOMPARE(int(t.result->last.failure.cause), cause);
    // The third shot was never taken.
    QCOMPARE(readAll(modes_), QByteArray("ok\n"));
    QCOMPARE(filesIn(home.path()).filter(".jpg"), QStringList{"kxshot1.jpg"});
}

void TestCaptureSeries::laterShotsGoToTheFirstDeviceOnly()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_PINS", "2a5c3f10"}});
    SeriesRun t;
    // Another handheld on the cable after the first shot: a single capture would take it,
    // the one device there; the series does not.
    QObject::connect(&t.series, &CaptureSeries::shotEnded, [](const CaptureSession::Outcome &, int shot) {
        // The end of shot 1 is told before shot 2 starts, so the swap falls between the two.
        if (shot == 1)
            qputenv("KXSIM_PINS", "3b6d4e21");
    });
    QVERIFY(t.run({1, 3, false}));
    QCOMPARE(int(t.result->end), int(End::Failed));
    QCOMPARE(t.result->shots, 2);
    QCOMPARE(int(t.result->last.failure.cause), int(FailureCause::Cause::NoDevice));
    QCOMPARE(t.numbers(), QList<int>{1});
    QCOMPARE(t.shots.first().device.pin, QString("2A5C3F10"));
}

void TestCaptureSeries::passwordIsAskedOnce_data()
{
    QTest::addColumn<bool>("changedAfterFirst"); // the device's password changes after the first shot
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("namesPin"); // the loader names the device it reached
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("triesLeft");
    QTest::newRow("kept for the series") << false << QByteArray("bjavaloader") << QByteArray("1") << 3 << 10;
    QTest::newRow("wanted again later") << true << QByteArray("bjavaloader") << QByteArray("1") << 1 << 9;
    // JavaLoader: it asks on its console and names no device.
    QTest::newRow("kept, no PIN named") << false << QByteArray("console") << QByteArray("0") << 3 << 10;
    QTest::newRow("wanted again later, no PIN named") << true << QByteArray("console") << QByteArray("0") << 1 << 9;
}

void TestCaptureSeries::passwordIsAskedOnce()
{
    QFETCH(bool, changedAfterFirst);
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, namesPin);
    QFETCH(int, saved);
    QFETCH(int, triesLeft);
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_PASSWORD", "right"},
                           {"KXSIM_STATE", state.toLocal8Bit()}, {"KXSIM_LOCK_STYLE", style}, {"KXSIM_NAME_PIN", namesPin}});
    SeriesRun t;
    t.s.request().timeoutMs = 3000; // the console loader waits for its password until then
    t.s.answerPasswords({PasswordAnswer(QStringLiteral("right")), PasswordAnswer(QStringLiteral("again"))});
    if (changedAfterFirst)
        QObject::connect(&t.series, &CaptureSeries::shotEnded, [](const CaptureSession::Outcome &, int shot) {
            if (shot == 1)
                qputenv("KXSIM_PASSWORD", "changed");
        });
    // The user takes 4 s to answer: the shot's interval starts once the dialog is closed.
    t.s.onPasswordAsked([&t](const PasswordRequest &) { t.clock.advance(4000); });
    QVERIFY(t.run({1, 3, false}));
    QCOMPARE(t.s.passwordRequests().size(), 1);
    QCOMPARE(t.started.mid(0, 2), (QList<qint64>{0, 5000}));
    QCOMPARE(t.result->saved, saved);
    QCOMPARE(int(t.result->end), int(saved == 3 ? End::Done : End::Failed));
    if (changedAfterFirst) {
        QCOMPARE(int(t.result->last.kind), int(Kind::PasswordUnanswered));
        QCOMPARE(int(t.result->last.unanswered.why), int(PasswordRequest::Why::Rejected));
        QCOMPARE(t.result->last.passwordQuestions, 0);
    }
    // One wrong try at most: the kept password, sent once to a device that changed it.
    QCOMPARE(readAll(state).trimmed(), QByteArray::number(triesLeft));
    // Counted as they went: the typed one, then the kept one with each later shot.
    int sent = 0;
    for (const CaptureSession::Outcome &shot : t.shots)
        sent += shot.passwordsSent;
    QCOMPARE(sent, changedAfterFirst ? 2 : 3);

    // Where no PIN tells the device, the series' password was for its shots alone: a capture
    // after it asks again. One named by its PIN keeps it, as a single capture does.
    const bool asksAgain = namesPin == "0" || changedAfterFirst;
    qputenv("KXSIM_PASSWORD", "right");
    t.s.answerPasswords({PasswordAnswer(QStringLiteral("right"))});
    t.s.request().device.clear();
    QVERIFY(t.s.capture());
    QCOMPARE(t.s.passwordRequests().size(), asksAgain ? 2 : 1);
    QCOMPARE(int(t.s.outcomes().last().kind), int(Kind::Saved));
    // Nor does a single capture keep it for the next one.
    QVERIFY(t.s.capture());
    QCOMPARE(t.s.passwordRequests().size(), namesPin == "0" ? 3 : asksAgain ? 2 : 1);
    QCOMPARE(int(t.s.outcomes().last().kind), int(namesPin == "0" ? Kind::PasswordUnanswered : Kind::Saved));
}

void TestCaptureSeries::stopBetweenAndDuringShots_data()
{
    QTest::addColumn<bool>("duringShot");
    QTest::newRow("between shots") << false;
    QTest::newRow("during a shot") << true;
}

void TestCaptureSeries::stopBetweenAndDuringShots()
{
    QFETCH(bool, duringShot);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    SeriesRun t;
    QObject::connect(&t.series, &CaptureSeries::shotStarted, &t.series, [&](int shot) {
        if (shot == 2 && duringShot) {
            qputenv("KXSIM_DELAY_MS", "20000");
            QTimer::singleShot(300, &t.series, &CaptureSeries::stop);
        }
    });
    QObject::connect(&t.series, &CaptureSeries::waiting, &t.series, [&] {
        if (!duringShot)
            t.series.stop();
    });
    const bool ran = t.run({1, 0, false}, 15000);
    qunsetenv("KXSIM_DELAY_MS");
    QVERIFY(ran);
    QCOMPARE(int(t.result->end), int(End::Stopped));
    QCOMPARE(t.result->saved, 1);
    QCOMPARE(t.started.size(), duringShot ? 2 : 1);
    // Stopped is stopped: no shot comes once the interval is up.
    t.clock.advance(5000);
    QCoreApplication::processEvents();
    QCOMPARE(t.started.size(), duringShot ? 2 : 1);
    QVERIFY(!t.s.session().isRunning());
    QCOMPARE(filesIn(home.path()).filter(".jpg"), QStringList{"kxshot1.jpg"});
    // The stopped shot's loader is gone, and its folder with it.
    QTRY_VERIFY(home.workFoldersLeft().isEmpty());
}

void TestCaptureSeries::windowShowsTheSeriesLine()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    ReportRecorder reports;
    const SeriesAnswer answer({3, 2, false});
    ManualClock clock;
    const DefaultClockScope onClock(clock);
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);

    form.CheckAutoCopy->setChecked(true);
    form.ComboFormat->setCurrentIndex(form.ComboFormat->findData(int(SaveFormat::Both)));
    QGuiApplication::clipboard()->setText("before");
    form.ButtonSeries->click();
    // A series that could not even start its first shot says why in its report.
    QVERIFY2(form.isCapturingSeries(), qPrintable(reports.all().isEmpty() ? QString("no report") : reports.last().text));
    QCOMPARE(form.ButtonSeries->text(), QString("停止连续抓图"));
    // Where the files go and how is fixed while the series runs.
    QVERIFY(!form.ButtonSnap->isEnabled());
    QVERIFY(!form.EditSnapName->isEnabled());
    QVERIFY(!form.ComboFormat->isEnabled());
    QVERIFY(!form.LabelDevice->isEnabled());
    QVERIFY(form.LabelDevice->canChoose() == form.LabelDevice->text().contains("选择设备…"));
    QVERIFY(!form.LabelDevice->text().contains("<a "));
    QCOMPARE(form.Label2->text(), QString("第 1/2 张：正在抓图…（按 Esc 停止）"));
    // Counting down by the second from the first shot's start: the clock stood still during it.
    QTRY_COMPARE_WITH_TIMEOUT(form.Label2->text(), QString("第 1/2 张，下一张 3 秒后（按 Esc 停止）"), 20000);
    const QList<QPair<qint64, QString>> countdown{
        {999, "第 1/2 张，下一张 3 秒后（按 Esc 停止）"}, {1, "第 1/2 张，下一张 2 秒后（按 Esc 停止）"},
        {999, "第 1/2 张，下一张 2 秒后（按 Esc 停止）"}, {1, "第 1/2 张，下一张 1 秒后（按 Esc 停止）"},
        {999, "第 1/2 张，下一张 1 秒后（按 Esc 停止）"}, {1, "第 2/2 张：正在抓图…（按 Esc 停止）"}};
    for (const auto &[ms, line] : countdown) {
        clock.advance(ms);
        QCOMPARE(form.Label2->text(), line);
    }
    QVERIFY(ended.wait(20000));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    const QString last = QDir::toNativeSeparators(home.path() + "/kxshot2.jpg");
    QCOMPARE(form.Label2->toolTip().isEmpty() ? form.Label2->text() : form.Label2->toolTip(),
             "连续抓图完成，存了 2 张；最后一张：" + last + " 和 kxshot2.png");
    QCOMPARE(form.counter(), 2);
    // Each saved shot goes where a saved capture goes: on the clipboard too, when asked.
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             form.Image1->picture().convertToFormat(QImage::Format_RGB32));
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(form.EditSnapName->isEnabled());
    QVERIFY(form.LabelDevice->isEnabled());
    QCOMPARE(form.LabelDevice->text().contains("<a "), form.LabelDevice->canChoose());
    QCOMPARE(form.ButtonSeries->text(), QString("连续抓图…"));
    QVERIFY(!form.isCapturing());
}

void TestCaptureSeries::escapeStopsTheWindowsSeries()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    ReportRecorder reports;
    const SeriesAnswer answer({60, 0, false});
    ManualClock clock;
    const DefaultClockScope onClock(clock);
    TForm_Main form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->setFocus();
    QTest::keyClick(form.ButtonSeries, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(form.Label2->text(), QString("第 1 张，下一张 60 秒后（按 Esc 停止）"), 15000);
    clock.advance(30000);
    QCOMPARE(form.Label2->text(), QString("第 1 张，下一张 30 秒后（按 Esc 停止）"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(ended.count(), 1);
    QVERIFY(reports.empty());
    QCOMPARE(form.Label2->toolTip().isEmpty() ? form.Label2->text() : form.Label2->toolTip(),
             "连续抓图已停止，存了 1 张；最后一张：" + QDir::toNativeSeparators(home.path() + "/kxshot1.jpg"));
    QCOMPARE(filesIn(home.path()).filter(".jpg"), QStringList{"kxshot1.jpg"});
}

void TestCaptureSeries::windowTellsWhichShotFailed_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<QString>("told"); // after the line of where the series stopped
    // Where the loader lists no devices, one swapped in cannot be told from none.
    const QString gone = QStringLiteral("找不到这组连续抓图的设备（PIN 2A5C3F10）：请检查 usb 线是否插好、设备是否开机。")
        + (LoaderRun::canListDevices() ? QString()
                                       : QStringLiteral("连续抓图只抓第一张抓到的那台设备：换插上的另一台设备不会被抓，也不会收到任何东西。"));
    QTest::newRow("unplugged") << QByteArray("ok\nnodevice\n") << gone;
    QTest::newRow("another device swapped in")
        << QByteArray("ok\npins=3b6d4e21\npins=3b6d4e21\n")
        << (LoaderRun::canListDevices()
                ? QStringLiteral("插着的是另一台设备（PIN 3B6D4E21），不是这组连续抓图的设备（PIN 2A5C3F10）：连续抓图只抓第一张抓到的那台设备。"
                                 "Kestrix 没有抓它，也没有向它发送任何东西；要抓它，请另开始一次抓图。")
                : gone);
}

void TestCaptureSeries::windowTellsWhichShotFailed()
{
    QFETCH(QByteArray, modes);
    QFETCH(QString, told);
    TestHome home;
    const QString modeList = modeFile(home, modes);
    // The one swapped in is locked: a try spent on it would show in its state file.
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_MODE_FILE", modeList.toLocal8Bit()},
                           {"KXSIM_PASSWORD", "secret42"}, {"KXSIM_LOCKED", "3b6d4e21"},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_STATE", state.toLocal8Bit()}});
    ReportRecorder reports;
    const SeriesAnswer answer({1, 5, false});
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->click();
    QVERIFY(ended.wait(20000));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, "连续抓图在第 2 张停止了（在此之前存了 1 张）。\n" + told);
    QVERIFY2(form.Label2->text().startsWith("连续抓图在第 2 张出错停止，存了 1 张"), qPrintable(form.Label2->text()));
    QVERIFY(!QFileInfo::exists(state));
    // The preview still shows the screen saved.
    QVERIFY(!form.Image1->picture().isNull());
}

void TestCaptureSeries::windowKeepsTheSavedScreenOverSkippedOnes()
{
    // A still screen: the first shot saved, the two after it skipped.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_CLOCK", "12:00:00.000"}});
    ReportRecorder reports;
    const SeriesAnswer answer({0, 3, true});
    TForm_Main form;
    form.show();
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->click();
    QVERIFY(ended.wait(30000));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    const QString saved = home.path() + "/kxshot1.jpg";
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QCOMPARE(form.Label2->toolTip().isEmpty() ? form.Label2->text() : form.Label2->toolTip(),
             "连续抓图完成，存了 1 张（2 张与上一张相同，没有存）；最后一张：" + QDir::toNativeSeparators(saved));
    // The preview and its menu are the saved screen's: nothing unsaved to offer.
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
    for (QAction *action : menu->actions())
        QVERIFY2(action->text() != QString("保存这张截图"), qPrintable(action->text()));
}

void TestCaptureSeries::windowTellsAShotThatWantsThePasswordAgain()
{
    // The device asked at an earlier capture; the user says it has none now, and it locks
    // after the first shot: the series asked once, so it stops, sending nothing.
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_STATE", state.toLocal8Bit()},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}});
    ReportRecorder reports;
    reports.answerPasswords({PasswordAnswer::withoutPassword(), PasswordAnswer(QStringLiteral("never asked"))});
    const SeriesAnswer answer({1, 3, false});
    TForm_Main form;
    auto *series = form.findChild<CaptureSeries *>();
    QVERIFY(series);
    QObject::connect(series, &CaptureSeries::shotEnded, [](const CaptureSession::Outcome &, int shot) {
        if (shot == 1)
            qputenv("KXSIM_PASSWORD", "right");
    });
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->click();
    const bool done = ended.wait(20000);
    qunsetenv("KXSIM_PASSWORD");
    QVERIFY(done);
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, QString("连续抓图在第 2 张停止了（在此之前存了 1 张）。\n"
                                          "这一张设备又要密码。连续抓图只问一次密码，这次没有再问，也没有向设备发送密码。"));
    QVERIFY(!QFile::exists(state)); // no try spent
}

void TestCaptureSeries::windowsSeriesStopsWhenANumberCannotBeStored()
{
#ifndef Q_OS_UNIX
    QSKIP("a settings file made unwritable; on Windows the store is the registry, which a test cannot make unwritable "
          "under Wine (it keeps no key's access rights)");
#else
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    ReportRecorder reports;
    const SeriesAnswer answer({0, 5, false});
    TForm_Main form;
    auto *series = form.findChild<CaptureSeries *>();
    QVERIFY(series);
    // From the second shot on no settings file can be written.
    bool broken = false;
    QObject::connect(series, &CaptureSeries::shotEnded, [&](const CaptureSession::Outcome &, int shot) {
        if (shot == 1)
            broken = QFile::remove(home.configFile()) && QDir().mkpath(home.configFile());
    });
    QSignalSpy ended(&form, &TForm_Main::seriesEnded);
    form.ButtonSeries->click();
    QVERIFY(ended.wait(30000));
    QVERIFY(broken);
    // The second file is saved, and the series goes no further; the warning once, with why
    // the series ended.
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
    const QString second = QDir::toNativeSeparators(home.path() + "/kxshot2.jpg");
    QCOMPARE(reports.all().size(), 1);
    QVERIFY2(reports.last().text.startsWith("连续抓图在第 2 张后停止了：这一张的编号没能存进设置。\n截图已保存：" + second + "\n"),
             qPrintable(reports.last().text));
    QCOMPARE(form.Label2->toolTip().isEmpty() ? form.Label2->text() : form.Label2->toolTip(),
             "连续抓图在第 2 张后停止（这一张的编号没能存进设置），存了 2 张；最后一张：" + second);
    QCOMPARE(form.ButtonSeries->text(), QString("连续抓图…"));
    QVERIFY(!form.isCapturing());
    QVERIFY(home.workFoldersLeft().isEmpty());
#endif
}

// The window tests need the QApplication that QTEST_MAIN makes in a build with Qt Widgets. The
// .moc is included after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestCaptureSeries)
#include "tst_series.moc"
