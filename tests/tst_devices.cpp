// Several handhelds plugged in: the device list a loader prints, the dialog that asks
// which one to capture, and the device each password flag belongs to.
#include "tests/support/testsupport.h"
#include "tests/support/filemetadata.h"

#include "app/devicedialog.h"
#include "app/deviceline.h"
#include "app/usbwatch.h"
#include "capture/loader/devicelist.h"
#include "capture/loader/failurecause.h"
#include "capture/loader/loaderrun.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QSignalSpy>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// Table cells travel between addColumn and QFETCH as meta-type values, so the column types used
// below are declared here, at global scope as the macro demands and ahead of the first function
// that uses them.
Q_DECLARE_METATYPE(QList<Device>)
Q_DECLARE_METATYPE(QList<UnopenableDevice>)
Q_DECLARE_METATYPE(DeviceChoice::Next::Step)

using Step = DeviceChoice::Next::Step;

namespace {

const QString Fake = QStringLiteral("RIM 8700 (fakeberry)");
// %1 takes the number at the end of the USB place. Some rows swap the word EACCES for another
// error name and leave the figures behind it alone, so those rows pass only if the reason is read
// from the name in brackets.
const QString EaccesLine = QStringLiteral("Device libusb1-1:%1: (EACCES) (-3 (-13), Access): Failed to open USB device.  "
                                          "Please check your system's USB device permissions.\n");

// Lower case, as the loader prints them, and bytes because they go into the simulator's
// environment. The settings and the dialog use upper case, so comparisons either convert through
// pinsOf() or spell the PIN out in capitals.
const QByteArray A = "2a5c3f10", B = "3b6d4e21", C = "4c7e5f32";
// The window's words when no device answers.
const QString NoDeviceText = QStringLiteral("找不到设备：请检查 usb 线是否插好、设备是否开机；若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。");

// Captures once and returns what the loader said in that capture.
QString captureOnce(TForm_Main &form, bool *ended = nullptr)
{
    // The memo's length beforehand marks where this capture's text will begin. This relies on a
    // capture adding to the memo without clearing it; otherwise the returned part would start too
    // late.
    const qsizetype before = form.Memo1->toPlainText().size();
    const bool done = captureAndWait(form);
    if (ended)
        *ended = done;
    return form.Memo1->toPlainText().mid(before);
}

// The simulated handheld names the device it reached: the last one named before the
// screenshot was saved is the one captured.
bool capturedFrom(const QString &said, const QByteArray &pin)
{
    // Searches backwards twice: for the last save, then from there for the nearest PIN before it.
    // With "Device PIN: 2a5c3f10", "Device PIN: 3b6d4e21" and then the save, only B matches.
    // Without a save the second search would start at the end of the text and could still find a
    // PIN, so saved is tested as well. The closing line break stops a longer PIN from passing.
    const qsizetype saved = said.lastIndexOf("Screenshot saved to");
    const qsizetype named = said.lastIndexOf("Device PIN: ", saved);
    return saved >= 0 && named >= 0 && said.mid(named).startsWith("Device PIN: " + QString::fromLatin1(pin) + "\n");
}

// The order of the request is kept, because the tests compare it with the order the dialog has to
// show. Lower case makes the result comparable with A, B and C.
QStringList pinsOf(const DeviceRequest &request)
{
    QStringList pins;
    for (const Device &d : request.devices)
        pins << d.pin.toLower();
    return pins;
}

// Finds a button by its exact visible text. The null result is used too: a test can assert that a
// wording is absent from a dialog.
QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Qt Test runs these slots in the order declared, and a slot with a _data partner once for each
// row. The tests of DeviceList, DeviceDialog and DeviceChoice::afterNotFound call them directly;
// the others go through LoaderRun, the main window or a session. Those that touch settings or
// captures create a TestHome before anything that reads it.
class TestDevices : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other tests. Many of them skip themselves when canListDevices() is false, so
    // a wrong answer there would make them disappear quietly; comparing it with the test support's
    // own answer turns that into a failure.
    void initTestCase() { QCOMPARE(LoaderRun::canListDevices(), loaderListsDevicesHere()); }
    void parse_data();
    void parse();
    void pins_data();
    void pins();
    void lastChosenFirst();
    void afterNotFound_data();
    void afterNotFound();
    void unreadableLines_data();
    void unreadableLines();
    void unreadableListingLineIsADevice();
    void choiceIsStored();
    void loaderArguments_data();
    void loaderArguments();
    void dialogTexts();
    void dialogChooses();
    void passwordFlagPerDevice();
    void chooseAmongSeveral();
    void anotherDeviceChosenAnyTime();
    void keysDuringAListingChangeNothing();
    void pluggingNoticed();
    void cancelCapturesNothing();
    void chosenDeviceUnplugged_data();
    void chosenDeviceUnplugged();
    void oneDeviceAsksNothing();
    void passwordsBelongToTheirDevice();
    void onlyTheDeviceThatAskedIsAskedFirst();
    void withoutListingOnlyTheChosenPin();
    void sessionWithoutDevicePrompt();
};

// Each output is read twice, once for the devices it lists and once for those that could not be
// opened, so a row also proves that neither reader takes the other's lines.
void TestDevices::parse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<Device>>("devices");
    QTest::addColumn<QList<UnopenableDevice>>("unopenable"); // by their USB place
    using Why = UnopenableDevice::Why;

    const Device first{"2A5C3F10", Fake};
    const Device second{"3B6D4E21", Fake};
    // What bidentify prints (standard output and error merged, as Kestrix reads a loader).
    QTest::newRow("no device") << QString() << QList<Device>{} << QList<UnopenableDevice>{};
    QTest::newRow("one device") << "2a5c3f10, RIM 8700 (fakeberry)\n" << QList<Device>{first} << QList<UnopenableDevice>{};
    QTest::newRow("two devices") << "2a5c3f10, RIM 8700 (fakeberry)\n3b6d4e21, RIM 8700 (fakeberry)\n"
                                 << QList<Device>{first, second} << QList<UnopenableDevice>{};
    QString sixteen;
    QList<Device> all;
    // Covers all sixteen leading digits. For i = 1 the PIN is 10001234. For i = 16 the first term
    // is 0, which leaves 12340, printed with five digits and expected back as 00012340. The
    // largest, f001110c at i = 15, still fits in 32 bits.
    for (int i = 1; i <= 16; ++i) {
        const QString pin = QString::number(0x10000000u * unsigned(i % 16) + 0x1234u * unsigned(i), 16);
        sixteen += pin + ", RIM 8700 (fakeberry)\n";
        all << Device{pin.toUpper().rightJustified(8, '0'), Fake};
    }
    QTest::newRow("16 devices, short PINs too") << sixteen << all << QList<UnopenableDevice>{};
    // Only the first comma separates: everything after it, the serial number and its comma
    // included, is the description.
    QTest::newRow("with serial numbers (-s)")
        << "2a5c3f10, RIM 8700 (fakeberry), FAKEBERRY2A5C3F10\n3b6d4e21, RIM 8700 (fakeberry), FAKEBERRY3B6D4E21\n"
        << QList<Device>{{"2A5C3F10", Fake + ", FAKEBERRY2A5C3F10"}, {"3B6D4E21", Fake + ", FAKEBERRY3B6D4E21"}} << QList<UnopenableDevice>{};
    // The error lines hold a PIN as well, but not at their start before a comma. They must not add
    // a device, so each PIN comes out once.
    QTest::newRow("mode errors (-m)")
        << "Error on PIN: 2a5c3f10: Controller: requested mode not supported\n2a5c3f10, RIM 8700 (fakeberry)\n"
           "Error on PIN: 3b6d4e21: Controller: requested mode not supported\n3b6d4e21, RIM 8700 (fakeberry)\n"
        << QList<Device>{first, second} << QList<UnopenableDevice>{};
    // The complaint contains commas too. What stands before its first one is no PIN, so parse()
    // must pass over it, while unopenable() takes the USB place and the reason from it.
    QTest::newRow("one of two may not be opened")
        << "Probe logged 1 exception messages:\n" + EaccesLine.arg(8) + "2a5c3f10, RIM 8700 (fakeberry)\n"
        << QList<Device>{first} << QList<UnopenableDevice>{{"libusb1-1:8", Why::NoPermission}};
    QTest::newRow("none may be opened")
        << "Probe logged 2 exception messages:\n" + EaccesLine.arg(7) + EaccesLine.arg(8) << QList<Device>{}
        << QList<UnopenableDevice>{{"libusb1-1:7", Why::NoPermission}, {"libusb1-1:8", Why::NoPermission}};
    // replace() changes the string it is called on, hence the copies of the constant. EPERM counts
    // as a missing permission just like EACCES, and EBUSY means that something else holds the
    // device.
    QTest::newRow("one held, one not permitted, one listed")
        << "Probe logged 2 exception messages:\n" + QString(EaccesLine).replace("EACCES", "EBUSY").arg(7)
               + QString(EaccesLine).replace("EACCES", "EPERM").arg(9) + "3b6d4e21, RIM 8700 (fakeberry)\n"
        << QList<Device>{second}
        << QList<UnopenableDevice>{{"libusb1-1:7", Why::Busy}, {"libusb1-1:9", Why::NoPermission}};
    QTest::newRow("the adapter without bidentify")
        << "bjavaloader-adapter: bidentify not found: it is built with bjavaloader from Barry's source\n"
        << QList<Device>{} << QList<UnopenableDevice>{};
    // Blanks around a line and its carriage return are dropped, the blank after the comma is
    // optional, and an empty line is skipped. A PIN with nothing behind its comma is still a
    // device, with an empty description.
    QTest::newRow("Windows line ends, blanks") << "  2a5c3f10,RIM 8700 (fakeberry)  \r\n\r\n3b6d4e21, \r\n"
                                               << QList<Device>{first, {"3B6D4E21", ""}} << QList<UnopenableDevice>{};
    // Refused in turn: zero, nine significant digits, letters that are not hexadecimal, a line
    // without a comma, and an empty PIN. The last line is accepted although it has nine
    // characters, since its leading zero does not count.
    QTest::newRow("not PINs") << "0, zero\n123456789, nine digits\nxyz, name\n2a5c3f10 RIM\n, none\n"
                                 "02a5c3f10, RIM 8700 (fakeberry)\n"
                              << QList<Device>{first} << QList<UnopenableDevice>{};
    // The comparison is made on the normal form, so the two spellings are one device. The first
    // description wins.
    QTest::newRow("a PIN twice counts once") << "2a5c3f10, first\n2A5C3F10, again\n"
                                             << QList<Device>{{"2A5C3F10", "first"}} << QList<UnopenableDevice>{};
    // The escape character becomes a blank, and the tab together with the direction mark behind it
    // becomes a single one. The printable rest, "[2J", stays as ordinary text, so a description
    // cannot steer whatever displays it.
    QTest::newRow("control characters") << QString("2a5c3f10, RIM\x1b[2J 8700\t\u202e(x)\n")
                                        << QList<Device>{{"2A5C3F10", "RIM [2J 8700 (x)"}} << QList<UnopenableDevice>{};
}

void TestDevices::parse()
{
    QFETCH(QString, output);
    QFETCH(QList<Device>, devices);
    QFETCH(QList<UnopenableDevice>, unopenable);
    QCOMPARE(DeviceList::parse(output), devices);
    QCOMPARE(DeviceList::unopenable(output), unopenable);
}

// The normal form is eight upper-case hexadecimal digits. An empty result means that the text is
// no PIN.
void TestDevices::pins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::newRow("as bidentify prints it") << "2a5c3f10" << "2A5C3F10";
    QTest::newRow("as the device shows it") << "2A5C3F10" << "2A5C3F10";
    QTest::newRow("short") << "abc" << "00000ABC";
    // Length is judged after the leading zeros are gone: thirteen characters shrink to eight
    // digits and pass, whereas the nine digits of the "too long" row start with a 1 and do not.
    QTest::newRow("leading zeros") << "000002a5c3f10" << "2A5C3F10";
    QTest::newRow("blanks") << " 2a5c3f10\n" << "2A5C3F10";
    QTest::newRow("zero") << "00000000" << "";
    QTest::newRow("too long") << "12a5c3f10" << "";
    QTest::newRow("not hexadecimal") << "2a5c3g10" << "";
    // The text is refused as a whole; the 1 at its start is not picked out as PIN 00000001.
    QTest::newRow("shell") << "1; rm -rf ~" << "";
    QTest::newRow("empty") << "" << "";
}

void TestDevices::pins()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QCOMPARE(DeviceList::normalPin(text), normal);
    // The lower-case form checks that case is ignored. In the rows that are no PIN, normal is
    // empty, and samePin() must say no even when both sides are empty: two missing PINs are not
    // the same device.
    QCOMPARE(DeviceList::samePin(text, normal.toLower()), !normal.isEmpty());
}

void TestDevices::lastChosenFirst()
{
    const QList<Device> three{{"00000001", "a"}, {"00000002", "b"}, {"00000003", "c"}};
    // "3" finds 00000003 because both are normalised first. The device is moved, not swapped: the
    // result is 3, 1, 2, so the others keep their order, where a swap would give 3, 2, 1.
    QCOMPARE(DeviceList::withFirst(three, "3"), (QList<Device>{three[2], three[0], three[1]}));
    QCOMPARE(DeviceList::withFirst(three, "00000002"), (QList<Device>{three[1], three[0], three[2]}));
    QCOMPARE(DeviceList::withFirst(three, "1"), three);
    // A PIN that is not in the list, like an empty one below, leaves the order as it was and adds
    // nothing.
    QCOMPARE(DeviceList::withFirst(three, "4"), three);
    QCOMPARE(DeviceList::withFirst(three, ""), three);
}

// Tables what follows when a run found no device: tried is the PIN that run was given, connected
// what a listing then shows. One different device is captured at once, several lead to a question,
// and an empty list ends in NoDevice.
void TestDevices::afterNotFound_data()
{
    QTest::addColumn<QString>("tried");
    QTest::addColumn<QStringList>("connected");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("pin");          // Capture
    QTest::addColumn<QStringList>("asked");    // Ask: the PINs in the dialog's order
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("unreadable");
    const QString a = "2A5C3F10", b = "3B6D4E21", c = "4C7E5F32";
    QTest::newRow("no device, none named") << "" << QStringList{} << Step::NoDevice << "" << QStringList{} << "" << 0;
    QTest::newRow("no device, one named") << a << QStringList{} << Step::NoDevice << "" << QStringList{} << "" << 0;
    // The run has just failed for this very PIN, so finding it alone in the list gives nothing new
    // to try, and the answer is NoDevice. The lower-case spelling checks that the two are compared
    // as PINs, not as text.
    QTest::newRow("the named one is there alone") << "2a5c3f10" << QStringList{a} << Step::NoDevice << ""
                                                  << QStringList{} << "" << 0;
    QTest::newRow("another one alone") << a << QStringList{b} << Step::Capture << b << QStringList{} << "" << 0;
    QTest::newRow("one, none named") << "" << QStringList{b} << Step::Capture << b << QStringList{} << "" << 0;
    QTest::newRow("several, none named") << "" << QStringList{a, b} << Step::Ask << "" << QStringList{a, b} << "" << 0;
    // Only here is missing filled: the named device is not in the list, and the dialog has to say
    // so. In the next row it is in the list, so it moves to the front and missing stays empty.
    QTest::newRow("several others") << c << QStringList{a, b} << Step::Ask << "" << QStringList{a, b} << c << 0;
    QTest::newRow("several, the named one among them")
        << "3b6d4e21" << QStringList{a, b, c} << Step::Ask << "" << QStringList{b, a, c} << "" << 0;
    // A device whose line could not be read is one there: never the reason another is taken.
    QTest::newRow("one, and one unreadable") << "" << QStringList{b} << Step::Ask << "" << QStringList{b} << "" << 1;
    // Compare the row where the named device is alone: one unreadable line turns NoDevice into a
    // question, because a second device may be there.
    QTest::newRow("the named one, and one unreadable") << a << QStringList{a} << Step::Ask << "" << QStringList{a} << "" << 1;
    // With no readable PIN there is nothing the dialog could offer, so no question is put,
    // although the count says that a device is there.
    QTest::newRow("only an unreadable one") << "" << QStringList{} << Step::NoDevice << "" << QStringList{} << "" << 1;
}

void TestDevices::afterNotFound()
{
    QFETCH(QString, tried);
    QFETCH(QStringList, connected);
    QFETCH(Step, step);
    QFETCH(QString, pin);
    QFETCH(QStringList, asked);
    QFETCH(QString, missing);
    QFETCH(int, unreadable);
    QList<Device> devices;
    for (const QString &p : connected)
        devices << Device{p, "RIM " + p};
    const DeviceChoice::Next next = DeviceChoice::afterNotFound(tried, devices, {}, unreadable);
    QCOMPARE(next.step, step);
    QCOMPARE(next.pin, pin);
    QStringList order;
    for (const Device &d : next.request.devices) {
        // Each description was built from its PIN, so this catches a reordering that moves the
        // PINs but leaves the descriptions behind.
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
    // Text that is no PIN is ignored; it neither replaces nor clears the earlier choice.
    DeviceChoice::remember("not a PIN");
    QCOMPARE(DeviceChoice::remembered(), QString("3B6D4E21"));
    // A value that is no PIN is never handed to the loader.
    home.writeConfig("[General]\ndevicepin=\"2a5c3f10 -P x\"\n");
    QVERIFY(DeviceChoice::remembered().isEmpty());
    // The value is normalised on reading as well as on writing, so a lower-case PIN entered in the
    // settings by hand works.
    home.writeConfig("[General]\ndevicepin=2a5c3f10\n");
    QCOMPARE(DeviceChoice::remembered(), QString("2A5C3F10"));
}

void TestDevices::loaderArguments_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("listing");
    QTest::addColumn<QString>("said"); // the line the simulated handheld echoes
    QTest::addColumn<QString>("named"); // the PIN the run says it reached
#ifdef Q_OS_WIN
    const QString password = "-w******"; // the maker's JavaLoader takes it no other way
#else
    const QString password = "-s";       // the password is a line on standard input
#endif
    // The blank at the end matters: it shows that the screenshot argument is followed by another
    // one and that nothing stands between the options named here.
    QTest::newRow("no PIN") << "" << "" << false << "Command line: -u screenshot " << "";
    QTest::newRow("PIN") << "2A5C3F10" << "" << false << "Command line: -p2A5C3F10 -u screenshot " << "2a5c3f10";
    QTest::newRow("PIN and password") << "3B6D4E21" << "Q7pass-9z" << false
                                      << "Command line: -p3B6D4E21 " + password + " -u screenshot " << "3b6d4e21";
    QTest::newRow("listing") << "" << "" << true << "3b6d4e21, Kestrix simulated handheld\n" << "";
}

void TestDevices::loaderArguments()
{
    QFETCH(QString, pin);
    QFETCH(QString, password);
    QFETCH(bool, listing);
    QFETCH(QString, said);
    QFETCH(QString, named);
    TestHome home;
    // Two devices, of which only 3b6d4e21 is locked. The PIN row can therefore succeed without a
    // password, while the next row has to deliver one. The echo makes the simulator print its
    // command line, which the said column is compared with.
    SimulatedHandheld sim({{"KXSIM_ECHO", "1"}, {"KXSIM_PINS", "2a5c3f10,3b6d4e21"}, {"KXSIM_PASSWORD", "Q7pass-9z"},
                           {"KXSIM_LOCKED", "3b6d4e21"}});
    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    if (listing)
        run.startListing(10000);
    else
        run.start(10000, password, pin);
    // wait() counts only signals that arrive after it is called, so the result must come through
    // the event loop and not from within start(). The spy is attached before the start so that it
    // misses nothing.
    QVERIFY(finished.wait(10000));
    const QString output = run.outputText();
    QVERIFY2(output.contains(said), qPrintable(output));
    const auto outcome = finished.first().first().value<LoaderRun::Outcome>();
    // Without a PIN the simulated handheld, like bjavaloader, picks none of two. The locked
    // one took its password.
    QCOMPARE(outcome, !listing && !pin.isEmpty() ? LoaderRun::Outcome::BitmapReady : LoaderRun::Outcome::NoBitmap);
    QCOMPARE(run.devicePin(), named);
    // Checked although the simulator echoes its arguments: the password must not show up in text
    // that a window or a report may display.
    QVERIFY(!output.contains("Q7pass-9z"));
    if (listing)
        QCOMPARE(DeviceList::parse(output), (QList<Device>{{"2A5C3F10", "Kestrix simulated handheld"},
                                                           {"3B6D4E21", "Kestrix simulated handheld"}}));
}

void TestDevices::dialogTexts()
{
    const QList<Device> two{{"2A5C3F10", Fake}, {"3B6D4E21", Fake}};
    QCOMPARE(DeviceDialog::texts({two, QString()}),
             (QStringList{"插着 2 台设备。请选择要抓图的设备：", "Kestrix 会记住这次的选择，以后直接抓这台设备的屏幕。"}));
    // A missing PIN changes the first sentence: it names the absent device instead of giving the
    // number of those plugged in.
    QCOMPARE(DeviceDialog::texts({two, "11111111"}).first(),
             QString("上次选择的设备（PIN 11111111）没有连接。请选择要抓图的设备："));
    QCOMPARE(DeviceDialog::entryText(two[0]), QString("PIN 2A5C3F10    RIM 8700 (fakeberry)"));
    // Without a description the separating blanks go too, so the entry ends with the PIN.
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
    // A description is text from outside and may look like markup. Plain text format keeps a label
    // from interpreting it, just as the list entry above has to show its tags literally.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    // The device chosen last is first and selected: Enter captures it.
    QCOMPARE(dialog.chosenPin(), QString("3B6D4E21"));
    QPushButton *ok = button(&dialog, "抓图");
    QVERIFY(ok && ok->isEnabled() && button(&dialog, "取消"));
    list->setCurrentRow(1);
    QCOMPARE(dialog.chosenPin(), QString("2A5C3F10"));
    // Row -1 means that nothing is selected. The button is disabled then and the PIN is empty, so
    // the dialog cannot be accepted without a device.
    list->setCurrentRow(-1);
    QVERIFY(!ok->isEnabled());
    QVERIFY(dialog.chosenPin().isEmpty());
    // Asked by 选择设备…, it only chooses, and says so.
    DeviceDialog choosing({two, QString(), {}, true});
    QVERIFY(button(&choosing, "选择") && !button(&choosing, "抓图"));
}

// Two settings are involved: askpassword for captures that name no device, and passwordpins, a
// comma-separated list of the devices that asked. The steps show that changing one leaves the
// other alone.
void TestDevices::passwordFlagPerDevice()
{
    TestHome home;
    // The flag a capture with no device named wrote keeps its meaning.
    home.writeConfig("[General]\naskpassword=1\n");
    QVERIFY(DeviceChoice::askedPassword());
    QVERIFY(!DeviceChoice::askedPassword("2a5c3f10"));
    DeviceChoice::setAskedPassword(true, "2a5c3f10");
    // The same device in another spelling must not be listed twice; the stored value below stays a
    // single PIN.
    DeviceChoice::setAskedPassword(true, "2A5C3F10");
    QVERIFY(DeviceChoice::askedPassword("2A5C3F10"));
    QVERIFY(!DeviceChoice::askedPassword("3b6d4e21"));
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    DeviceChoice::setAskedPassword(true, "3b6d4e21");
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10,3B6D4E21"));
    // Removes one entry from the list. The other device and the flag without a PIN keep their
    // state, which the following checks confirm.
    DeviceChoice::setAskedPassword(false, "2a5c3f10");
    QCOMPARE(home.configValue("passwordpins"), QString("3B6D4E21"));
    QVERIFY(DeviceChoice::askedPassword());
    DeviceChoice::setAskedPassword(false);
    QCOMPARE(home.configValue("askpassword"), QString("0"));
    QVERIFY(!DeviceChoice::askedPassword("2a5c3f10"));
    QVERIFY(DeviceChoice::askedPassword("3b6d4e21"));
}

void TestDevices::keysDuringAListingChangeNothing()
{
    // 选择设备… clicked after a series, the focus still on 连续抓图…, then Space as for a
    // capture, and typing: the controls wait, and the one the focus would pass to (the
    // autocopy box) must not take the keys.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    ReportRecorder reports;
    // An empty answer stands for Cancel, so the dialog ends the listing without choosing anything
    // and the window can be examined afterwards.
    reports.answerDevices({std::nullopt});
    TForm_Main form;
    form.show();
    // Keyboard focus is dependable only in an active window, so the window is activated and waited
    // for before the button gets the focus.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ButtonSeries->setFocus();
    QCOMPARE(form.focusWidget(), form.ButtonSeries);
    emit form.LabelDevice->linkActivated("choose");
    QVERIFY(!form.LabelDevice->isEnabled());
    // The keys go to whatever holds the focus at that moment, as real typing would. Focus passed
    // on to the autocopy box would let Space tick it; passed on to the name field, it would add
    // "ab" to "kxshot".
    QTest::keyClick(form.focusWidget(), Qt::Key_Space);
    QTest::keyClicks(form.focusWidget(), "ab");
    QVERIFY(!form.CheckAutoCopy->isChecked());
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    QTRY_COMPARE_WITH_TIMEOUT(reports.deviceRequests().size(), 1, 15000);
    QVERIFY(form.ButtonSeries->isEnabled());
    // Disabling a control takes its focus away, so the window has to give it back once the
    // controls are enabled again.
    QCOMPARE(form.focusWidget(), form.ButtonSeries);
    QVERIFY(home.configValue("autocopy").isEmpty());
    QVERIFY(reports.empty());
}

void TestDevices::pluggingNoticed()
{
#ifdef Q_OS_WIN
    QSKIP("the device-change message is not watched on Windows");
#endif
    // A list of USB devices as the system keeps it: a folder a bus, a descriptor a device.
    QTemporaryDir usb;
    QVERIFY(QDir(usb.path()).mkdir("001"));
    // Builds the 18 bytes of a USB device descriptor: its length, its type 1, and the vendor
    // number at bytes 8 and 9 with the low byte first. 0x0fca is thus stored as ca 0f. The
    // remaining bytes stay zero.
    const auto descriptor = [](quint16 vendor) {
        QByteArray d(18, '\0');
        d[0] = 18;
        d[1] = 1;
        d[8] = char(vendor & 0xff);
        d[9] = char(vendor >> 8);
        return d;
    };
    QVERIFY(writeFile(usb.path() + "/001/001", descriptor(0x1d6b))); // a hub: no handheld
    // The watch starts with the hub already present, so its first count is 0. What is written
    // afterwards is noticed through the event loop, hence the retrying checks.
    UsbWatch watch(usb.path());
    QCOMPARE(watch.handhelds(), 0);
    QSignalSpy in(&watch, &UsbWatch::pluggedIn), out(&watch, &UsbWatch::pluggedOut);
    QVERIFY(writeFile(usb.path() + "/001/007", descriptor(0x0fca)));
    QTRY_COMPARE(in.size(), 1);
    QCOMPARE(watch.handhelds(), 1);
    // Another bus, another device that is no handheld: nothing to say.
    QVERIFY(QDir(usb.path()).mkdir("002"));
    QTRY_VERIFY(watch.handhelds() == 1 && in.size() == 1);
    // Two devices on a bus that appeared after the watch was created. Only the second has the
    // vendor number counted here, so pluggedIn rises by one, to 2, and the new folder must have
    // been taken into the watch.
    QVERIFY(writeFile(usb.path() + "/002/003", descriptor(0x046d)));
    QVERIFY(writeFile(usb.path() + "/002/004", descriptor(0x0fca)));
    QTRY_COMPARE(in.size(), 2);
    // Of the two handhelds one is left. Removal is reported by pluggedOut alone; the number of
    // pluggedIn signals stays at 2.
    QVERIFY(QFile::remove(usb.path() + "/001/007"));
    QTRY_COMPARE(out.size(), 1);
    QCOMPARE(watch.handhelds(), 1);
    QCOMPARE(in.size(), 2);
}

void TestDevices::anotherDeviceChosenAnyTime()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    TestHome home;
    home.writeConfig("[General]\ndevicepin=2A5C3F10\n");
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    ReportRecorder reports;
    TForm_Main form;
    // The device in use is in view from the start.
    QCOMPARE(form.LabelDevice->toolTip(), QString("设备：PIN 2A5C3F10"));
    QVERIFY(form.LabelDevice->text().contains("选择设备…"));
    // "选择设备…" lists what is plugged in now, the one in use first; nothing is captured.
    reports.answerDevices({QString("3B6D4E21")});
    emit form.LabelDevice->linkActivated("choose");
    // While it lists, a capture waits as during a capture: no second loader beside it.
    QVERIFY(!form.ButtonSnap->isEnabled());
    QVERIFY(!form.EditSnapName->isEnabled());
    QVERIFY(!form.ButtonSeries->isEnabled());
    // Called directly, past the disabled button, because the handler itself must refuse to start
    // while a listing runs. The empty folder checked below shows that it did.
    form.ButtonSnapClick();
    QTRY_COMPARE(reports.deviceRequests().size(), 1);
    QCOMPARE(pinsOf(reports.deviceRequests().first()), (QStringList{A, B}));
    QVERIFY(reports.deviceRequests().first().onlyChoosing);
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
    QCOMPARE(form.LabelDevice->toolTip(), QString("设备：PIN 3B6D4E21（Kestrix simulated handheld）"));
    QVERIFY(filesIn(home.path()).isEmpty());
    QVERIFY(reports.empty());
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(form.EditSnapName->isEnabled());
    // The next capture goes to it, asking nothing, and its file names its model.
    QVERIFY(capturedFrom(captureOnce(form), B));
    QCOMPARE(reports.deviceRequests().size(), 1);
    QFile jpeg(home.path() + "/kxshot1.jpg");
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    // The model in the file's metadata is the description learnt from the listing, so it has to be
    // kept from the choice until the capture.
    QCOMPARE(ownMetadata(jpeg.readAll()).value("model"), QString("Kestrix simulated handheld"));
    // Esc calls the listing off: no dialog, and the window is back.
    emit form.LabelDevice->linkActivated("choose");
    // The effect is expected at once, without waiting: as soon as the key is handled the window
    // counts as idle and its button is usable.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isCapturing());
    QVERIFY(form.ButtonSnap->isEnabled());
    QCOMPARE(reports.deviceRequests().size(), 1);
    // Cancel keeps the device in use; none plugged in is said so.
    emit form.LabelDevice->linkActivated("choose");
    QTRY_COMPARE(reports.deviceRequests().size(), 2);
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
    // The environment is read by loaders started from now on, so the next listing finds nothing
    // although both PINs are still set. It is unset at the end so that later tests do not inherit
    // it.
    qputenv("KXSIM_MODE", "nodevice");
    emit form.LabelDevice->linkActivated("choose");
    QTRY_COMPARE(reports.all().size(), 1);
    // Shorter than NoDeviceText: the advice to check the PIN under the choosing link is left out,
    // since the user has just come from there.
    QCOMPARE(reports.last().text, QString("找不到设备：请检查 usb 线是否插好、设备是否开机。"));
    QCOMPARE(reports.deviceRequests().size(), 2);
    qunsetenv("KXSIM_MODE");
}

void TestDevices::chooseAmongSeveral()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    {
        // The block ends the first window's life. The one created after it has only the settings
        // to go by, which is what a restart amounts to.
        ReportRecorder reports;
        reports.answerDevices({QString("3B6D4E21")});
        TForm_Main form;
        const QString said = captureOnce(form);
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
        QCOMPARE(reports.deviceRequests().size(), 1);
        // The answer, B, is the second of the two, so a capture that simply took the first device
        // would fail the checks below.
        QCOMPARE(pinsOf(reports.deviceRequests().first()), (QStringList{A, B}));
        QCOMPARE(reports.deviceRequests().first().devices.first().description, QString("Kestrix simulated handheld"));
        QVERIFY(!reports.deviceRequests().first().onlyChoosing); // asked by a capture: it captures
        QVERIFY(reports.deviceRequests().first().missingPin.isEmpty());
        QVERIFY2(capturedFrom(said, B), qPrintable(said));
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
        QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
        // The next capture goes straight to it.
        QVERIFY(capturedFrom(captureOnce(form), B));
        QCOMPARE(reports.deviceRequests().size(), 1);
        QVERIFY(QFile::exists(home.path() + "/kxshot2.jpg"));
    }
    // And so does the first one after a restart.
    ReportRecorder reports;
    TForm_Main form;
    const QString said = captureOnce(form);
    QVERIFY2(capturedFrom(said, B), qPrintable(said));
    QVERIFY(!said.contains("simulated handheld\n" + QString::fromLatin1(A))); // nothing listed
    QVERIFY(reports.deviceRequests().isEmpty());
    QVERIFY(reports.empty());
    QVERIFY(QFile::exists(home.path() + "/kxshot3.jpg"));
}

void TestDevices::cancelCapturesNothing()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    ReportRecorder reports;
    TForm_Main form;
    bool ended = false;
    // No answer was prepared for the device dialog, which counts as Cancel. The capture must still
    // come to an end, or the window would stay locked.
    captureOnce(form, &ended);
    QVERIFY(ended);
    QCOMPARE(reports.deviceRequests().size(), 1);
    QVERIFY(reports.empty()); // Cancel is no failure to report
    QVERIFY(filesIn(home.path()).filter(".jpg").isEmpty());
    // A cancelled question must not leave a choice behind; otherwise the next capture would go to
    // a device nobody picked.
    QVERIFY(!home.hasConfigValue("devicepin"));
    QVERIFY(form.ButtonSnap->isEnabled());
    QCOMPARE(home.workFoldersLeft(), QStringList());
}

// The settings name 2A5C3F10 in each row. The stored column shows that the choice moves only when
// another device was really captured: with nothing plugged in, the old PIN stays.
void TestDevices::chosenDeviceUnplugged_data()
{
    QTest::addColumn<QByteArray>("plugged"); // KXSIM_PINS, empty for none
    QTest::addColumn<QStringList>("asked");  // the dialog's PINs, empty: no dialog
    QTest::addColumn<QByteArray>("captured"); // empty: none
    QTest::addColumn<QString>("stored");
    QTest::newRow("one other") << B << QStringList{} << B << "3B6D4E21";
    QTest::newRow("two others") << B + "," + C << QStringList{B, C} << C << "4C7E5F32";
    QTest::newRow("none") << QByteArray() << QStringList{} << QByteArray() << "2A5C3F10";
    // The stored device is listed second and is still taken without a question, because the first
    // run already names its PIN and succeeds.
    QTest::newRow("it and another: no question") << B + "," + A << QStringList{} << A << "2A5C3F10";
}

void TestDevices::chosenDeviceUnplugged()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    QFETCH(QByteArray, plugged);
    QFETCH(QStringList, asked);
    QFETCH(QByteArray, captured);
    QFETCH(QString, stored);
    TestHome home;
    home.writeConfig("[General]\ndevicepin=2A5C3F10\n");
    SimulatedHandheld sim({{"KXSIM_PINS", plugged}, {"KXSIM_MODE", plugged.isEmpty() ? "nodevice" : "ok"}});
    ReportRecorder reports;
    // Prepared in each row, but used only where a dialog appears. The answer is lower case, while
    // the stored value has to come out in capitals.
    reports.answerDevices({QString::fromLatin1(captured)});
    TForm_Main form;
    const QString said = captureOnce(form);
    QCOMPARE(reports.deviceRequests().size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty()) {
        QCOMPARE(pinsOf(reports.deviceRequests().first()), asked);
        QCOMPARE(reports.deviceRequests().first().missingPin, QString("2A5C3F10"));
    }
    QCOMPARE(home.configValue("devicepin"), stored);
    if (captured.isEmpty()) {
        QCOMPARE(reports.all().size(), 1);
        QCOMPARE(reports.last().text, NoDeviceText);
        // The loader's own sentence is kept in the details, beneath the wording meant for the
        // user.
        QVERIFY(reports.last().details.contains("No device selected, or PIN not found"));
        QVERIFY(filesIn(home.path()).filter(".jpg").isEmpty());
    } else {
        QVERIFY2(reports.empty(), qPrintable(reports.last().text));
        QVERIFY2(capturedFrom(said, captured), qPrintable(said));
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
    }
}

void TestDevices::oneDeviceAsksNothing()
{
    // No PIN stored, one device: one loader run, as without this feature.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_ECHO", "1"}});
    ReportRecorder reports;
    TForm_Main form;
    const QString said = captureOnce(form);
    QVERIFY(reports.empty());
    QVERIFY(reports.deviceRequests().isEmpty());
    // The simulator prints this description once for a capture, and a listing would print it
    // again. A count of 1 therefore shows that no listing was run.
    QCOMPARE(said.count("Kestrix simulated handheld"), 1);
    QVERIFY(said.contains("Command line: -u screenshot "));
    // The device it named is the one the next capture names: a swapped one is found first.
    QCOMPARE(home.configValue("devicepin"), QString("2A5C3F10"));
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
}

void TestDevices::passwordsBelongToTheirDevice()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    TestHome home;
    const QString state = home.path() + "/tries";
    // A is locked and B is open. The simulator keeps the tries left for each device in a file
    // named after the state path and the PIN, which lets the test see whether a password was
    // wasted.
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}, {"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_LOCKED", A},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_STATE", QFile::encodeName(state)},
                           {"KXSIM_ECHO", "1"}});
    ReportRecorder reports;
    reports.answerDevices({QString("2A5C3F10")});
    reports.answerPasswords({QString("s3cret")});
    TForm_Main form;
    // The locked one: its empty password is refused, its own is asked for and taken.
    QString said = captureOnce(form);
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.passwordRequests().first().why, PasswordRequest::Why::Wanted);
    QVERIFY(capturedFrom(said, A));
    QCOMPARE(triesLeft(state + "-" + A), 10);
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    // The device that asked was known, so the request is recorded under its PIN and the flag
    // without a PIN stays unset.
    QVERIFY(!home.hasConfigValue("askpassword") || home.configValue("askpassword") == "0");

    // It is unplugged: the other one, unlocked, is captured and never given that password.
    qputenv("KXSIM_PINS", B);
    said = captureOnce(form);
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + "\n" + reports.last().details));
    QVERIFY2(capturedFrom(said, B), qPrintable(said));
    // The screenshot option follows the PIN directly, so no password option of either kind was
    // passed. The capture before had accepted a password, which makes this the moment it could
    // leak to the other device.
    QVERIFY(said.contains("Command line: -p3B6D4E21 -u screenshot "));
    QVERIFY(!said.contains("-p3B6D4E21 -w"));
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));

    // Back to the locked one alone: the password it took is still its own, in memory.
    qputenv("KXSIM_PINS", A);
    said = captureOnce(form);
    QVERIFY2(capturedFrom(said, A), qPrintable(said));
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(triesLeft(state + "-" + A), 10);
    QVERIFY(reports.empty());

    // After a restart the locked one is asked for first: no try goes on an empty password.
    form.close();
    ReportRecorder again;
    again.answerPasswords({QString("s3cret")});
    TForm_Main restarted;
    said = captureOnce(restarted);
    QVERIFY(again.empty());
    QCOMPARE(again.passwordRequests().size(), 1);
    QCOMPARE(again.passwordRequests().first().why, PasswordRequest::Why::AskedBefore);
    QVERIFY(capturedFrom(said, A));
    QCOMPARE(triesLeft(state + "-" + A), 10);
    // No tries file exists for B, in line with its having been given no password in any of the
    // captures.
    QVERIFY(!QFile::exists(state + "-" + B));
}

void TestDevices::onlyTheDeviceThatAskedIsAskedFirst()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    // A device that named no PIN asked once; now two are plugged in. Only a device that
    // asked is told it asked: the unlocked one chosen is captured without a question, and
    // the locked one is asked for its own once it says it wants one.
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}, {"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_LOCKED", A},
                           {"KXSIM_LOCK_STYLE", "console"}, {"KXSIM_STATE", QFile::encodeName(state)}});
    ReportRecorder reports;
    reports.answerDevices({QString("3B6D4E21")});
    reports.answerPasswords({std::nullopt, QString("s3cret")});
    TForm_Main form;
    // Asked first, as the flag of no PIN says, and cancelled: nothing runs.
    captureOnce(form);
    QCOMPARE(reports.passwordRequests().size(), 1);
    QCOMPARE(reports.passwordRequests().first().why, PasswordRequest::Why::AskedBefore);
    QCOMPARE(reports.passwordRequests().first().pin, QString());
    // Going on without a password differs from cancelling: the capture runs, finds two devices and
    // leads to the choice of B, which needs none.
    reports.answerPasswords({PasswordAnswer::withoutPassword()});
    QVERIFY(capturedFrom(captureOnce(form), B));
    QCOMPARE(reports.passwordRequests().size(), 2);
    QVERIFY(!home.hasConfigValue("passwordpins") || home.configValue("passwordpins").isEmpty());
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
    // B again: nothing is asked.
    QVERIFY(capturedFrom(captureOnce(form), B));
    QCOMPARE(reports.passwordRequests().size(), 2);
    // A chosen: it asks for itself, by its PIN, and its password goes to it alone.
    home.writeConfig("[General]\ndevicepin=2A5C3F10\n");
    reports.answerPasswords({QString("s3cret")});
    QVERIFY(capturedFrom(captureOnce(form), A));
    QCOMPARE(reports.passwordRequests().size(), 3);
    QCOMPARE(reports.passwordRequests().last().why, PasswordRequest::Why::Wanted);
    QCOMPARE(reports.passwordRequests().last().pin, QString("2A5C3F10"));
    QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    QVERIFY(reports.empty());
}

void TestDevices::withoutListingOnlyTheChosenPin()
{
    // Where the loader cannot list devices, the chosen PIN still picks one of several,
    // and without one several devices are "no device found".
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    ReportRecorder reports;
    reports.answerDevices({QString("3B6D4E21")});
    TForm_Main form;
    // Where listing works, this capture is answered with B and stores it; the settings written
    // below replace that choice by A.
    captureOnce(form);
    if (!LoaderRun::canListDevices()) {
        QVERIFY(reports.deviceRequests().isEmpty());
        QCOMPARE(reports.last().text, NoDeviceText);
    }
    home.writeConfig("[General]\ndevicepin=2a5c3f10\n");
    reports.clear();
    QVERIFY(capturedFrom(captureOnce(form), A));
    QVERIFY(reports.empty());
    // The one request is the first capture's, as clear() leaves the list of requests alone. The
    // second capture names a device that is there and adds none.
    QCOMPARE(reports.deviceRequests().size(), LoaderRun::canListDevices() ? 1 : 0);
}

// A line that may stand for a device but yields no PIN is counted, because afterNotFound() must
// not take the remaining device for the only one. The cut column says whether the start of the
// output was lost.
void TestDevices::unreadableLines_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("unreadable");
    QTest::newRow("two good lines") << "2A5C3F10, RIM 8700\n3B6D4E21, RIM 8800\n" << false << 0;
    QTest::newRow("a PIN too long") << "2A5C3F10, RIM\n123456789AB, RIM\n" << false << 1;
    QTest::newRow("PIN 0") << "0, RIM\n" << false << 1;
    // The probe's complaints are not counted here: such devices are reported by unopenable().
    QTest::newRow("the probe's complaints") << "Probe logged 1 exception messages:\nDevice libusb1-1:8: (EBUSY) x\n" << false << 0;
    // After a cut the first line is only a remainder and may have belonged to a device, so it
    // counts. In the next row the remainder is empty, so no device line was damaged and the count
    // is 0.
    QTest::newRow("cut off at the start") << "ption of a device\n3B6D4E21, RIM\n" << true << 1;
    QTest::newRow("cut off at a line's end") << "\n3B6D4E21, RIM\n" << true << 0;
}

void TestDevices::unreadableLines()
{
    QFETCH(QString, output);
    QFETCH(bool, cut);
    QFETCH(int, unreadable);
    QCOMPARE(DeviceList::unreadable(output, cut), unreadable);
}

void TestDevices::unreadableListingLineIsADevice()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    // Two plugged in, one with a description longer than the output Kestrix keeps: the other
    // one is not captured in silence. Without a device prompt (the command line) the capture
    // ends at the choice; with one, the user is asked.
    TestHome home;
    const QString loader = home.path() + "/loader.sh", bitmap = home.path() + "/good.bmp";
    QVERIFY(writeFile(bitmap, SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "16"}, {"KXSIM_HEIGHT", "8"}, {"KXSIM_BPP", "24"}})));
    // The script plays three parts. For a listing it prints 100000 letters behind the first PIN,
    // so the start of that line is lost and only B stays readable. With a PIN it copies the bitmap
    // to its last argument, which the empty loop leaves in f. Otherwise it reports that no device
    // was found.
    QVERIFY(writeFile(loader, "#!/bin/sh\n"
                              "if [ \"$2\" = enum ]; then printf '2A5C3F10, '; "
                              "head -c 100000 /dev/zero | tr '\\0' x; printf '\\n3B6D4E21, RIM 8800\\n'; exit 0; fi\n"
                              "case $1 in -p*) for f; do :; done; cp '" + QFile::encodeName(bitmap) + "' \"$f\"; exit 0;; esac\n"
                              "echo 'No device selected, or PIN not found'; exit 1\n"));
    LoaderRun::setProgramSource(loader);
    // The program source is shared by the whole process, and a failing check returns from the
    // function early. The guard restores it on every way out, so later tests do not run this
    // script.
    const auto restore = qScopeGuard([] { LoaderRun::setProgramSource({}); });
    TestSession session;
    QVERIFY(session.capture());
    QVERIFY(session.saves().isEmpty());
    QCOMPARE(session.failures().size(), 1);
    // The failure belongs to the choice, not to the loader: a device was found, but with a second
    // one unread and nobody to ask, B must not be captured.
    QCOMPARE(session.lastFailure().step, CaptureSession::Failure::Step::Choice);

    QList<DeviceRequest> asked;
    session.session().setDevicePrompt([&](const DeviceRequest &request) -> std::optional<QString> {
        asked << request;
        return std::nullopt;
    });
    session.clear();
    QVERIFY(session.capture());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().unreadable, 1);
    QVERIFY(session.saves().isEmpty());
    // One readable device and one unreadable line add up to the 2 in the sentence, so the user
    // learns that the list is incomplete.
    const QStringList texts = DeviceDialog::texts(asked.first());
    QVERIFY2(texts.first().contains("插着 2 台设备"), qPrintable(texts.first()));
}

void TestDevices::sessionWithoutDevicePrompt()
{
    // A front end that cannot ask (no device prompt) is told that no device was found;
    // given a prompt, the same session captures the device it answers.
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_PINS", A + "," + B}});
    TestSession session;
    QVERIFY(session.capture());
    QCOMPARE(session.failures().size(), 1);
    QCOMPARE(session.lastFailure().cause, FailureCause::Cause::NoDevice);
    QCOMPARE(session.lastFailure().text, NoDeviceText);
    QVERIFY(session.saves().isEmpty());
    // Nothing was chosen or captured, so no PIN may be remembered; the second capture has to ask.
    QVERIFY(!home.hasConfigValue("devicepin"));

    QList<DeviceRequest> asked;
    session.session().setDevicePrompt([&](const DeviceRequest &request) -> std::optional<QString> {
        asked << request;
        // Given in lower case, to show that the session normalises a prompt's answer before
        // storing it.
        return QString("2a5c3f10");
    });
    session.clear();
    QVERIFY(session.capture());
    if (!LoaderRun::canListDevices()) {
        QVERIFY(asked.isEmpty());
        QCOMPARE(session.lastFailure().cause, FailureCause::Cause::NoDevice);
        return;
    }
    QCOMPARE(asked.size(), 1);
    QVERIFY(session.failures().isEmpty());
    QCOMPARE(session.saves().size(), 1);
    QCOMPARE(home.configValue("devicepin"), QString("2A5C3F10"));
    // Each of the two captures ended exactly once, the failed one included. clear() does not reset
    // this count.
    QCOMPARE(session.ended(), 2);
}

// The windows and dialogs above need the application object that this main creates. The include
// after it supplies the meta-object code for a class declared inside a source file.
QTEST_MAIN(TestDevices)
#include "tst_devices.moc"
