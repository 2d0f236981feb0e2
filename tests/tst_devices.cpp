// Several handhelds plugged in: the device list a loader prints, the dialog that asks
// which one to capture, and the device each password flag belongs to.
#include "testsupport.h"

#include "devicedialog.h"
#include "devicelist.h"
#include "devicepassword.h"
#include "loaderrun.h"

#include <QSignalSpy>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

Q_DECLARE_METATYPE(QList<Device>)
Q_DECLARE_METATYPE(DeviceChoice::Next::Step)

using Step = DeviceChoice::Next::Step;

namespace {

const QString Fake = QStringLiteral("RIM 8700 (fakeberry)");
const QString EaccesLine = QStringLiteral("Device libusb1-1:%1: (EACCES) (-3 (-13), Access): Failed to open USB device.  "
                                          "Please check your system's USB device permissions.\n");

QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestDevices : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void pins_data();
    void pins();
    void lastChosenFirst();
    void afterNotFound_data();
    void afterNotFound();
    void choiceIsStored();
    void loaderArguments_data();
    void loaderArguments();
    void dialogTexts();
    void dialogChooses();
    void passwordFlagPerDevice();
};

void TestDevices::parse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<Device>>("devices");

    const Device first{"2A5C3F10", Fake};
    const Device second{"3B6D4E21", Fake};
    // What bidentify prints (standard output and error merged, as Kestrix reads a loader).
    QTest::newRow("no device") << QString() << QList<Device>{};
    QTest::newRow("one device") << "2a5c3f10, RIM 8700 (fakeberry)\n" << QList<Device>{first};
    QTest::newRow("two devices") << "2a5c3f10, RIM 8700 (fakeberry)\n3b6d4e21, RIM 8700 (fakeberry)\n"
                                 << QList<Device>{first, second};
    QString sixteen;
    QList<Device> all;
    for (int i = 1; i <= 16; ++i) {
        const QString pin = QString::number(0x10000000u * unsigned(i % 16) + 0x1234u * unsigned(i), 16);
        sixteen += pin + ", RIM 8700 (fakeberry)\n";
        all << Device{pin.toUpper().rightJustified(8, '0'), Fake};
    }
    QTest::newRow("16 devices, short PINs too") << sixteen << all;
    QTest::newRow("with serial numbers (-s)")
        << "2a5c3f10, RIM 8700 (fakeberry), FAKEBERRY2A5C3F10\n3b6d4e21, RIM 8700 (fakeberry), FAKEBERRY3B6D4E21\n"
        << QList<Device>{{"2A5C3F10", Fake + ", FAKEBERRY2A5C3F10"}, {"3B6D4E21", Fake + ", FAKEBERRY3B6D4E21"}};
    QTest::newRow("mode errors (-m)")
        << "Error on PIN: 2a5c3f10: Controller: requested mode not supported\n2a5c3f10, RIM 8700 (fakeberry)\n"
           "Error on PIN: 3b6d4e21: Controller: requested mode not supported\n3b6d4e21, RIM 8700 (fakeberry)\n"
        << QList<Device>{first, second};
    QTest::newRow("one of two may not be opened")
        << "Probe logged 1 exception messages:\n" + EaccesLine.arg(8) + "2a5c3f10, RIM 8700 (fakeberry)\n"
        << QList<Device>{first};
    QTest::newRow("none may be opened")
        << "Probe logged 2 exception messages:\n" + EaccesLine.arg(7) + EaccesLine.arg(8) << QList<Device>{};
    QTest::newRow("the adapter without bidentify")
        << "bjavaloader-adapter: bidentify not found: it is built with bjavaloader from Barry's source\n"
        << QList<Device>{};
    QTest::newRow("Windows line ends, blanks") << "  2a5c3f10,RIM 8700 (fakeberry)  \r\n\r\n3b6d4e21, \r\n"
                                               << QList<Device>{first, {"3B6D4E21", ""}};
    QTest::newRow("not PINs") << "0, zero\n123456789, nine digits\nxyz, name\n2a5c3f10 RIM\n, none\n"
                                 "02a5c3f10, RIM 8700 (fakeberry)\n"
                              << QList<Device>{first};
    QTest::newRow("a PIN twice counts once") << "2a5c3f10, first\n2A5C3F10, again\n"
                                             << QList<Device>{{"2A5C3F10", "first"}};
    QTest::newRow("control characters") << QString("2a5c3f10, RIM\x1b[2J 8700\t\u202e(x)\n")
                                        << QList<Device>{{"2A5C3F10", "RIM [2J 8700 (x)"}};
}

void TestDevices::parse()
{
    QFETCH(QString, output);
    QFETCH(QList<Device>, devices);
    QCOMPARE(DeviceList::parse(output), devices);
}

void TestDevices::pins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::newRow("as bidentify prints it") << "2a5c3f10" << "2A5C3F10";
    QTest::newRow("as the device shows it") << "2A5C3F10" << "2A5C3F10";
    QTest::newRow("short") << "abc" << "00000ABC";
    QTest::newRow("leading zeros") << "000002a5c3f10" << "2A5C3F10";
    QTest::newRow("blanks") << " 2a5c3f10\n" << "2A5C3F10";
    QTest::newRow("zero") << "00000000" << "";
    QTest::newRow("too long") << "12a5c3f10" << "";
    QTest::newRow("not hexadecimal") << "2a5c3g10" << "";
    QTest::newRow("shell") << "1; rm -rf ~" << "";
    QTest::newRow("empty") << "" << "";
}

void TestDevices::pins()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QCOMPARE(DeviceList::normalPin(text), normal);
    QCOMPARE(DeviceList::samePin(text, normal.toLower()), !normal.isEmpty());
}

void TestDevices::lastChosenFirst()
{
    const QList<Device> three{{"00000001", "a"}, {"00000002", "b"}, {"00000003", "c"}};
    QCOMPARE(DeviceList::withFirst(three, "3"), (QList<Device>{three[2], three[0], three[1]}));
    QCOMPARE(DeviceList::withFirst(three, "00000002"), (QList<Device>{three[1], three[0], three[2]}));
    QCOMPARE(DeviceList::withFirst(three, "1"), three);
    QCOMPARE(DeviceList::withFirst(three, "4"), three);
    QCOMPARE(DeviceList::withFirst(three, ""), three);
}

void TestDevices::afterNotFound_data()
{
    QTest::addColumn<QString>("tried");
    QTest::addColumn<QStringList>("connected");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("pin");          // Capture
    QTest::addColumn<QStringList>("asked");    // Ask: the PINs in the dialog's order
    QTest::addColumn<QString>("missing");
    const QString a = "2A5C3F10", b = "3B6D4E21", c = "4C7E5F32";
    QTest::newRow("no device, none named") << "" << QStringList{} << Step::NoDevice << "" << QStringList{} << "";
    QTest::newRow("no device, one named") << a << QStringList{} << Step::NoDevice << "" << QStringList{} << "";
    QTest::newRow("the named one is there alone") << "2a5c3f10" << QStringList{a} << Step::NoDevice << ""
                                                  << QStringList{} << "";
    QTest::newRow("another one alone") << a << QStringList{b} << Step::Capture << b << QStringList{} << "";
    QTest::newRow("one, none named") << "" << QStringList{b} << Step::Capture << b << QStringList{} << "";
    QTest::newRow("several, none named") << "" << QStringList{a, b} << Step::Ask << "" << QStringList{a, b} << "";
    QTest::newRow("several others") << c << QStringList{a, b} << Step::Ask << "" << QStringList{a, b} << c;
    QTest::newRow("several, the named one among them")
        << "3b6d4e21" << QStringList{a, b, c} << Step::Ask << "" << QStringList{b, a, c} << "";
}

void TestDevices::afterNotFound()
{
    QFETCH(QString, tried);
    QFETCH(QStringList, connected);
    QFETCH(Step, step);
    QFETCH(QString, pin);
    QFETCH(QStringList, asked);
    QFETCH(QString, missing);
    QList<Device> devices;
    for (const QString &p : connected)
        devices << Device{p, "RIM " + p};
    const DeviceChoice::Next next = DeviceChoice::afterNotFound(tried, devices);
    QCOMPARE(next.step, step);
    QCOMPARE(next.pin, pin);
    QStringList order;
    for (const Device &d : next.request.devices) {
        QCOMPARE(d.description, "RIM " + d.pin);
        order << d.pin;
    }
    QCOMPARE(order, asked);
    QCOMPARE(next.request.missingPin, missing);
}

void TestDevices::choiceIsStored()
{
    TestHome home;
    QVERIFY(DeviceChoice::remembered().isEmpty());
    DeviceChoice::remember("3b6d4e21");
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
    QCOMPARE(DeviceChoice::remembered(), QString("3B6D4E21"));
    DeviceChoice::remember("not a PIN");
    QCOMPARE(DeviceChoice::remembered(), QString("3B6D4E21"));
    // A value that is no PIN is never handed to the loader.
    home.writeConfig("[General]\ndevicepin=\"2a5c3f10 -P x\"\n");
    QVERIFY(DeviceChoice::remembered().isEmpty());
    home.writeConfig("[General]\ndevicepin=2a5c3f10\n");
    QCOMPARE(DeviceChoice::remembered(), QString("2A5C3F10"));
}

void TestDevices::loaderArguments_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QString>("said"); // the line the simulated handheld echoes
    QTest::newRow("no PIN") << "" << "" << false << "Command line: -u screenshot ";
    QTest::newRow("PIN") << "2A5C3F10" << "" << false << "Command line: -p2A5C3F10 -u screenshot ";
    QTest::newRow("PIN and password") << "3B6D4E21" << "pw" << false << "Command line: -p3B6D4E21 -w****** -u screenshot ";
    QTest::newRow("listing") << "" << "" << true << "3b6d4e21, Kestrix simulated handheld\n";
}

void TestDevices::loaderArguments()
{
    QFETCH(QString, pin);
    QFETCH(QString, password);
    QFETCH(bool, listing);
    QFETCH(QString, said);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_ECHO", "1"}, {"KXSIM_PINS", "2a5c3f10,3b6d4e21"}, {"KXSIM_PASSWORD", "pw"},
                           {"KXSIM_LOCKED", "3b6d4e21"}});
    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    if (listing)
        run.startListing(10000);
    else
        run.start(10000, password, pin);
    QVERIFY(finished.wait(10000));
    const QString output = run.outputText();
    QVERIFY2(output.contains(said), qPrintable(output));
    const auto outcome = finished.first().first().value<LoaderRun::Outcome>();
    // Without a PIN the simulated handheld, like bjavaloader, picks none of two.
    QCOMPARE(outcome, !listing && !pin.isEmpty() ? LoaderRun::Outcome::BitmapReady : LoaderRun::Outcome::NoBitmap);
    if (listing)
        QCOMPARE(DeviceList::parse(output), (QList<Device>{{"2A5C3F10", "Kestrix simulated handheld"},
                                                           {"3B6D4E21", "Kestrix simulated handheld"}}));
}

void TestDevices::dialogTexts()
{
    const QList<Device> two{{"2A5C3F10", Fake}, {"3B6D4E21", Fake}};
    QCOMPARE(DeviceDialog::texts({two, QString()}),
             (QStringList{"插着 2 台设备。请选择要抓图的设备：", "Kestrix 会记住这次的选择，以后直接抓这台设备的屏幕。"}));
    QCOMPARE(DeviceDialog::texts({two, "11111111"}).first(),
             QString("上次选择的设备（PIN 11111111）没有连接。请选择要抓图的设备："));
    QCOMPARE(DeviceDialog::entryText(two[0]), QString("PIN 2A5C3F10    RIM 8700 (fakeberry)"));
    QCOMPARE(DeviceDialog::entryText({"3B6D4E21", ""}), QString("PIN 3B6D4E21"));
}

void TestDevices::dialogChooses()
{
    const QList<Device> two{{"3B6D4E21", Fake}, {"2A5C3F10", "<b>bold</b>"}};
    DeviceDialog dialog({two, QString()});
    auto *list = dialog.findChild<QListWidget *>("devices");
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), DeviceDialog::entryText(two[0]));
    QCOMPARE(list->item(1)->text(), QString("PIN 2A5C3F10    <b>bold</b>"));
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    // The device chosen last is first and selected: Enter captures it.
    QCOMPARE(dialog.chosenPin(), QString("3B6D4E21"));
    QPushButton *ok = button(&dialog, "抓图");
    QVERIFY(ok && ok->isEnabled() && button(&dialog, "取消"));
    list->setCurrentRow(1);
    QCOMPARE(dialog.chosenPin(), QString("2A5C3F10"));
    list->setCurrentRow(-1);
    QVERIFY(!ok->isEnabled());
    QVERIFY(dialog.chosenPin().isEmpty());
}

void TestDevices::passwordFlagPerDevice()
{
    TestHome home;
    // The flag a capture with no device named wrote keeps its meaning.
    home.writeConfig("[General]\naskpassword=1\n");
    QVERIFY(DevicePassword::deviceAsked());
    QVERIFY(!DevicePassword::deviceAsked("2a5c3f10"));
    DevicePassword::setDeviceAsked(true, "2a5c3f10");
    DevicePassword::setDeviceAsked(true, "2A5C3F10");
    QVERIFY(DevicePassword::deviceAsked("2A5C3F10"));
    QVERIFY(!DevicePassword::deviceAsked("3b6d4e21"));
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    // A device chosen among several may be the one that asked: it asks first too.
    DevicePassword::deviceChosen("3b6d4e21");
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10,3B6D4E21"));
    DevicePassword::setDeviceAsked(false, "2a5c3f10");
    QCOMPARE(home.configValue("passwordpins"), QString("3B6D4E21"));
    QVERIFY(DevicePassword::deviceAsked());
    DevicePassword::setDeviceAsked(false);
    QCOMPARE(home.configValue("askpassword"), QString("0"));
    DevicePassword::deviceChosen("2a5c3f10");
    QVERIFY(!DevicePassword::deviceAsked("2a5c3f10"));
    QVERIFY(DevicePassword::deviceAsked("3b6d4e21"));

    // The password in memory belongs to the device it was given for.
    DevicePassword password;
    password.set("s3cret", "2A5C3F10");
    QVERIFY(password.isSetFor("2a5c3f10"));
    QVERIFY(!password.isSetFor("3b6d4e21"));
    QVERIFY(!password.isSetFor(QString()));
    password.set("other");
    QVERIFY(password.isSetFor(QString()));
    QVERIFY(!password.isSetFor("2a5c3f10"));
    password.wipe();
    QVERIFY(!password.isSetFor(QString()));
}

QTEST_MAIN(TestDevices)
#include "tst_devices.moc"
