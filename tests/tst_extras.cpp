#include "tests/support/testsupport.h"
#include "tests/support/filemetadata.h"

#include "app/desktopopener.h"
#include "app/shownscreenshot.h"
#include "capture/loader/loaderrun.h"
#include "common/qttranslations.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

const QString Adapter = QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter");
const QString FakeLoader = QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fixtures/bjavaloader");

// Joins four bytes, lowest first: 36 00 00 00 in hexadecimal gives 54. Each byte passes through
// quint8 because char may be signed; 0xFF would otherwise widen to 0xFFFFFFFF and drown the other
// three bytes. The caller must make sure that at + 3 lies inside the array.
quint32 le32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
        | quint32(quint8(bytes[at + 3])) << 24;
}

// What bjavaloader writes: a 32-bit bottom-up BI_RGB bitmap, 40-byte header, no palette,
// resolution 0, pixels B, G, R, 255. Empty when the simulated handheld makes anything else.
QByteArray bjavaloaderBitmap(int width, int height)
{
    const QByteArray bmp = SimulatedHandheld::bitmap({{"KXSIM_WIDTH", QByteArray::number(width)},
                                                      {"KXSIM_HEIGHT", QByteArray::number(height)},
                                                      {"KXSIM_BPP", "32"}, {"KXSIM_ALPHA", "255"}});
    // Rows of 4-byte pixels need no padding, so the size is a plain product: 8 by 8 gives 256
    // bytes, and 310 with the 54 bytes of headers.
    const int pixels = width * height * 4;
    // The size is compared first, and && stops there when it is wrong, so the le32 calls never
    // read past the end of a short or empty result. Planes and bits per pixel are two 16-bit
    // fields read as one number: 1 | 32 << 16 is 0x00200001, since the shift binds before the |.
    const bool form = bmp.size() == 54 + pixels && bmp.startsWith("BM") && le32(bmp, 10) == 54 && le32(bmp, 14) == 40
        && le32(bmp, 18) == quint32(width) && le32(bmp, 22) == quint32(height) // positive: bottom-up
        && le32(bmp, 26) == (1 | 32 << 16) && le32(bmp, 30) == 0 // one plane, 32 bits, BI_RGB
        && le32(bmp, 38) == 0 && le32(bmp, 42) == 0 && le32(bmp, 46) == 0;
    bool opaque = true;
    // Starts at byte 57, the fourth byte of the first pixel, and steps from one alpha byte to the
    // next. The bound is the real size, so the loop also does no harm when the form was already
    // found wrong.
    for (int i = 54 + 3; i < bmp.size(); i += 4)
        opaque = opaque && quint8(bmp[i]) == 0xFF;
    // Callers test for an empty result before they use the bitmap, so a changed simulator fails
    // there and is not mistaken for a fault of the adapter.
    return form && opaque ? bmp : QByteArray();
}

// Returns the entries in menu order and sums up their state in two flags. The flags are not
// opposites: a mixed menu makes both false, an empty one makes both true, so the texts should be
// compared as well where an empty menu would matter.
QStringList menuTexts(QMenu *menu, bool *allEnabled, bool *noneEnabled)
{
    QStringList texts;
    *allEnabled = true;
    *noneEnabled = true;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        *allEnabled = *allEnabled && action->isEnabled();
        *noneEnabled = *noneEnabled && !action->isEnabled();
    }
    return texts;
}

// Finds an entry by its exact text, the first if there are two. The callers trigger the result
// directly, so the text has to be one that the menu holds in its present state; otherwise the
// result is null.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot ending in _data is
// not a test of its own: it fills the table for the slot of the same name, which then runs once
// for each row.
class TestExtras : public QObject
{
    Q_OBJECT

private slots:
    void detailsHoldThisCapturesOutput();
    void detailsAreTheLastPartOfALongOutput();
    void qtSpeaksChinese();
    void shownScreenshotOffers_data();
    void shownScreenshotOffers();
    void shownScreenshotSavesItsFiles();
    void screenshotMenu();
    void afterAFailureAllDescribeTheShownCapture();
    void adapter_data();
    void adapter();
    void captureThroughTheAdapter_data();
    void captureThroughTheAdapter();
};

// Three captures on one form, each failing differently, show that a report's details are cut to
// its own capture while the log in Memo1 goes on growing.
void TestExtras::detailsHoldThisCapturesOutput()
{
    // Declared before the form, and so destroyed after it: the home and the recorder are still
    // there while the form is torn down.
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    {
        // The block limits the simulator's settings to one capture. The last capture of this test
        // runs outside such a block and is expected to get a good screenshot from the loader.
        SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.last().text, QString("找不到设备：请检查 usb 线是否插好、设备是否开机；若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。"));
    QVERIFY(reports.last().details.contains("No device selected, or PIN not found"));
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "invalid"}});
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.last().text, QString("截图没有保存：加载工具写出的位图已损坏，它不完整，或其中的图像数据有错。请再抓一次图。\nBitmap image is not valid."));
    QVERIFY(reports.last().details.contains("Taking screenshot"));
    // This is the line the test is for: the text of the first capture must be gone from the
    // details of the second.
    QVERIFY(!reports.last().details.contains("No device selected"));

    // A file that cannot be written carries the details too; the hidden log keeps everything.
    form.EditSnapName->setText("no/such/folder/x");
    // Here the loader succeeds and the program's own writing fails, because the folder in the name
    // does not exist. The details therefore hold the loader's success message beside a report of
    // failure.
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.last().text.contains("\nCannot create file "));
    QVERIFY(reports.last().details.contains("Screenshot saved to"));
    QVERIFY(form.Memo1->toPlainText().contains("No device selected"));
    // One report for each capture, so no failure was reported twice or passed over.
    QCOMPARE(reports.all().size(), 3);
}

// Floods the loader's output far past what is kept and checks that the end survives and the
// beginning is dropped.
void TestExtras::detailsAreTheLastPartOfALongOutput()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "flood"}, {"KXSIM_FLOOD_BYTES", "300000"}});
    LoaderRun run;
    // Connected before the start, so that the signal cannot come and go unseen; wait() then
    // returns false if nothing arrives within 30 seconds.
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start();
    QVERIFY(finished.wait(30000));
    const QString text = run.outputText();
    // Measured in UTF-8 because the limit counts bytes, while a QString counts UTF-16 units.
    QVERIFY(text.toUtf8().size() <= LoaderRun::OutputTailBytes);
    // The lower bound shows that the tail is nearly full and not merely short. It leaves fewer
    // than 100 bytes of slack, so the kept text need not begin exactly at the limit.
    QVERIFY(text.toUtf8().size() > LoaderRun::OutputTailBytes - 100);
    QVERIFY(text.contains("Screenshot saved to"));
    QVERIFY(!text.contains("Connecting to device"));

    // Not UTF-8: the system's 8-bit encoding; UTF-8 as it is.
    QCOMPARE(LoaderLog::decode("设备"), QString("设备"));
    // A lone E9 at the end opens a UTF-8 sequence that never finishes, so the bytes are not valid
    // UTF-8. The expected text is computed with fromLocal8Bit because it depends on the encoding
    // of the system running the test.
    QCOMPARE(LoaderLog::decode("caf\xe9"), QString::fromLocal8Bit("caf\xe9"));
}

// Installs the translations and then reads labels that Qt itself supplies: the buttons of a
// message box and a line edit's context menu.
void TestExtras::qtSpeaksChinese()
{
    // As the program starts: Qt's own catalogue, not texts of ours.
    QVERIFY2(QtTranslations::install(), qPrintable(QtTranslations::folders().join(", ")));
    // One Han character is enough, so a label that also carries a Latin shortcut letter still
    // counts as Chinese, while a purely Latin one does not.
    const auto chinese = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
    };

    const auto box = Reports::makeBox(nullptr, {Reports::Kind::Message, "Kestrix 1.2", "text", "loader output"});
    // show() returns at once where exec() would wait for a click, so the test can go on to inspect
    // the box.
    box->show();
    QStringList labels;
    for (QAbstractButton *button : box->buttons())
        labels << button->text();
    QCOMPARE(labels.size(), 2); // OK and the disclosure
    QVERIFY2(std::all_of(labels.cbegin(), labels.cend(), chinese), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains(QString::fromUtf8("确定")), qPrintable(labels.join('|')));
    // The disclosure keeps its language when it is toggled.
    QAbstractButton *disclosure = box->buttons().at(labels.indexOf(QString::fromUtf8("确定")) == 0 ? 1 : 0);
    // The order of the buttons varies with the platform, so the disclosure was found as the one of
    // the two that is not OK. Its text is kept here to show that the click below changes it.
    const QString shown = disclosure->text();
    disclosure->click();
    QVERIFY(chinese(disclosure->text()));
    QVERIFY(disclosure->text() != shown);
    QCOMPARE(box->detailedText(), QString("loader output"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);

    // With empty details there is nothing to disclose, which leaves OK as the single button. The
    // kind picks the icon: an error gets the critical one, the plain message above none.
    const auto plain = Reports::makeBox(nullptr, {Reports::Kind::Error, "Kestrix 1.2", "text", ""});
    QCOMPARE(plain->buttons().size(), 1);
    QCOMPARE(plain->buttons().constFirst()->text(), QString::fromUtf8("确定"));
    QCOMPARE(plain->icon(), QMessageBox::Critical);
    QCOMPARE(plain->windowTitle(), QString("Kestrix 1.2"));

    // The name field's own menu: undo, cut, copy, paste, delete, select all.
    QLineEdit field("kxshot");
    // Qt hands this menu to the caller, who must delete it. It is declared after the field and so
    // is destroyed before it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    // The count guards the next check, since all_of is true for an empty list. It is a lower bound
    // because a platform may add entries of its own.
    QVERIFY(entries.size() >= 6);
    QVERIFY2(std::all_of(entries.cbegin(), entries.cend(), chinese), qPrintable(entries.join('|')));
}

// Each row gives a state, whether a capture is running, and what must then be offered. The offers
// are five fixed places, C, S, N, O, P, with a dash for what is missing: "CS---" means that
// copying is offered and saving is shown but cannot be used now.
void TestExtras::shownScreenshotOffers_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<QString>("offers"); // copy, save unsaved (shown, now), open, PNG
    QTest::addColumn<QString>("dragged"); // "": nothing; "picture"; "file"
    QTest::newRow("nothing yet") << "empty" << false << "-----" << "";
    QTest::newRow("a screen not saved") << "unsaved" << false << "CSN--" << "picture";
    // A running capture takes away saving now and dragging, but leaves the entry for saving in
    // view.
    QTest::newRow("a screen not saved, capturing") << "unsaved" << true << "CS---" << "";
    QTest::newRow("a JPEG") << "jpeg" << false << "C--OP" << "file";
    QTest::newRow("a JPEG, capturing") << "jpeg" << true << "C--OP" << "";
    // The PNG is already there, so making one is no longer offered. What is dragged is still the
    // JPEG, as the last comparison of the test checks.
    QTest::newRow("JPEG and PNG") << "both" << false << "C--O-" << "file";
    // Opening and the PNG stay on offer after the file has gone, but a drag falls back from the
    // file to the picture itself.
    QTest::newRow("its file deleted since") << "deleted" << false << "C--OP" << "picture";
}

// Brings a ShownScreenshot into the row's state by the same steps a capture takes, first shown and
// then saved, and turns its answers into the strings of the table.
void TestExtras::shownScreenshotOffers()
{
    QFETCH(QString, state);
    QFETCH(bool, capturing);
    QFETCH(QString, offers);
    QFETCH(QString, dragged);
    TestHome home;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString jpeg = home.path() + "/kxshot4.jpg";
    // The content is no real JPEG. These checks depend on the file being there, not on what is in
    // it.
    QVERIFY(writeFile(jpeg, "a JPEG"));
    ShownScreenshot shown;
    if (state != "empty")
        shown.showDecoded(picture);
    // The saved result holds the main path, then the list of all files written, then the number in
    // the name, here 4 for kxshot4.
    if (state == "jpeg" || state == "deleted")
        shown.saved(picture, {jpeg, {jpeg}, 4});
    if (state == "both")
        shown.saved(picture, {jpeg, {jpeg, home.path() + "/kxshot4.png"}, 4});
    // Deleted after it was recorded as saved, so the object still holds a path that leads nowhere.
    if (state == "deleted")
        QVERIFY(QFile::remove(jpeg));
    const ShownScreenshot::Offers o = shown.offers(capturing);
    const QString got = QString(o.copy ? "C" : "-") + (o.saveUnsaved ? "S" : "-") + (o.saveUnsavedNow ? "N" : "-")
                      + (o.open ? "O" : "-") + (o.savePng ? "P" : "-");
    QCOMPARE(got, offers);
    const std::optional<ScreenshotDrag::Content> drag = shown.dragged(capturing);
    // No drag becomes a null string, which compares equal to the table's "". A drag without a path
    // is the picture itself, one with a path is the file.
    QCOMPARE(!drag ? QString() : drag->path.isEmpty() ? QString("picture") : QString("file"), dragged);
    if (drag && !drag->path.isEmpty())
        QCOMPARE(drag->path, jpeg);
}

// Follows one screen from shown through saved as JPEG to having a PNG beside it, and checks after
// each step what the object says of itself.
void TestExtras::shownScreenshotSavesItsFiles()
{
    TestHome home;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const ScreenshotMetadata metadata{QDateTime(QDate(2026, 5, 1), QTime(9, 30)), "RIM 8700 (fakeberry)"};
    ShownScreenshot shown;
    shown.showDecoded(picture);
    shown.setMetadata(metadata);
    // A new screen speaks of itself only: not of the last one's capture.
    ShownScreenshot replaced = shown;
    // Works on a copy, so the original keeps its metadata for the files saved below. Showing a
    // picture clears the model, which is why showDecoded has to come before setMetadata.
    replaced.showDecoded(picture);
    QCOMPARE(replaced.metadata().model, QString());

    // The last argument is the number already used: 6 goes in, and the file is named with 7.
    const UnsavedScreen::Result result = shown.saveUnsaved(SaveFormat::Jpeg, home.path(), "kxshot", 6);
    QCOMPARE(result.saved.number, 7);
    QCOMPARE(shown.path(), home.path() + "/kxshot7.jpg");
    QVERIFY(!shown.isUnsaved());
    QCOMPARE(shown.savedText(), QDir::toNativeSeparators(home.path() + "/kxshot7.jpg"));
    // The PNG takes the JPEG's number and not the next one, so the pair stays kxshot7.jpg and
    // kxshot7.png.
    shown.savePngBeside();
    QCOMPARE(shown.paths(), (QStringList{home.path() + "/kxshot7.jpg", home.path() + "/kxshot7.png"}));
    // The first file is given with its full native path, the second by its name alone, since both
    // lie in the same folder.
    QCOMPARE(shown.savedText(), QDir::toNativeSeparators(home.path() + "/kxshot7.jpg") + " 和 kxshot7.png");
    QVERIFY(!shown.offers(false).savePng);
    // Both files carry the capture's model, not the time they were written.
    for (const QString &path : shown.paths()) {
        // Read back from the disk, so this checks what was really written and not what the object
        // remembers.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ownMetadata(file.readAll()).value("model"), metadata.model);
    }
}

// Checks the preview's menu before and after a capture, then what its entries do when the desktop
// can open things and when it cannot.
void TestExtras::screenshotMenu()
{
    TestHome home;
    ReportRecorder reports;
    QList<QUrl> opened;
    // The hook stands in for the desktop, and its result says whether a program was found. It
    // holds a reference to the local list, so it must be replaced before this function returns.
    DesktopOpener::setHook([&](const QUrl &url) { opened << url; return true; });
    TForm_Main form;

    bool all = false, none = false;
    // Declared after the form, so the menu is deleted first and takes itself off any parent it
    // has; the other way round, a parent could delete it and the pointer would do so again.
    std::unique_ptr<QMenu> before(form.makeScreenshotMenu(&form));
    QCOMPARE(menuTexts(before.get(), &all, &none), (QStringList{"复制图片", "打开图片", "打开所在文件夹", "另存为 PNG（无损）"}));
    QVERIFY(none);
    QVERIFY(form.Image1->contextMenuPolicy() == Qt::CustomContextMenu);
    QVERIFY(form.Label2->contextMenuPolicy() == Qt::CustomContextMenu);
    // A double click with no picture to open must do nothing, not even ask the desktop.
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    QVERIFY(opened.isEmpty());

    QVERIFY(captureAndWait(form));
    const QString saved = home.path() + "/kxshot1.jpg";
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
    // The texts are ignored here; the call is made for the flags. A new menu is built because the
    // first one was made before there was a capture.
    menuTexts(menu.get(), &all, &none);
    QVERIFY(all);

    menuAction(menu.get(), "复制图片")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage source = form.Image1->picture(); // the screen, not the preview's smaller copy
    QCOMPARE(copied.size(), QSize(480, 360));
    // Both sides are brought to one format, since QImage's comparison treats different formats as
    // unequal and the clipboard may hand back another one than it was given.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), source.convertToFormat(QImage::Format_RGB32));

    menuAction(menu.get(), "打开图片")->trigger();
    menuAction(menu.get(), "打开所在文件夹")->trigger();
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    // One list checks all three actions and their order: the file from the menu, its folder, and
    // the file again from the double click.
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(saved), QUrl::fromLocalFile(home.path()),
                                  QUrl::fromLocalFile(saved)}));

    // A desktop with no program for pictures or folders says so, in Chinese, and what to do.
    DesktopOpener::setHook([](const QUrl &) { return false; });
    menuAction(menu.get(), "打开图片")->trigger();
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, QString("打不开图片 %1：系统里没有设好打开 JPEG 图片的程序。请安装一个看图程序，"
                                          "或把它设为 JPEG 图片的默认程序，然后再试。图片已经保存好了。")
                                      .arg(QDir::toNativeSeparators(saved)));
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    // Two in all, so the double click reported its failure too, and the successful capture before
    // them had reported nothing.
    QCOMPARE(reports.all().size(), 2);
    QCOMPARE(reports.last().text, reports.all().first().text);
    menuAction(menu.get(), "打开所在文件夹")->trigger();
    QCOMPARE(reports.last().text, QString("打不开文件夹 %1：系统里没有设好打开文件夹的程序（文件管理器）。请安装一个文件管理器，"
                                          "或把它设为打开文件夹的默认程序，然后再试。")
                                      .arg(QDir::toNativeSeparators(home.path())));
    QCOMPARE(reports.all().size(), 3);
    // The hook would outlive this test, so an empty one is set to take it out again.
    DesktopOpener::setHook({});

    // Keyboard users: the preview takes focus by Tab and the menu key opens the menu.
    QVERIFY(form.Image1->focusPolicy() & Qt::TabFocus);
    QSignalSpy requested(form.Image1, &QWidget::customContextMenuRequested);
    // The event is built by hand as the menu key would cause it. sendEvent delivers it before
    // returning, so the count can be checked at once.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), form.Image1->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(form.Image1, &key);
    QCOMPARE(requested.count(), 1);
    // The request may have opened a real menu on the preview. It is closed here so that no popup
    // is left holding the input.
    for (QMenu *open : form.Image1->findChildren<QMenu *>())
        open->close();
}

// Goes through a good capture, one that cannot be saved, one without a device, another good one
// and a last failure, and compares the preview, the label and the menu after them. A failure that
// yields a screen replaces the shown one; a failure that yields none leaves it.
void TestExtras::afterAFailureAllDescribeTheShownCapture()
{
    // The preview, the line below it and the menu speak of one capture, whatever failed.
    TestHome home;
    ReportRecorder reports;
    QList<QUrl> opened;
    DesktopOpener::setHook([&](const QUrl &url) { opened << url; return true; });
    // A failed check returns from the function at once. The guard clears the hook even then, and
    // it runs before the list the hook refers to is destroyed.
    const auto restore = qScopeGuard([] { DesktopOpener::setHook({}); });
    TForm_Main form;
    // Builds a new menu at each call, so the result is the state of that moment, and lists just
    // the enabled entries.
    const auto menuState = [&form] {
        std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
        QStringList enabled;
        for (QAction *action : menu->actions())
            if (action->isEnabled())
                enabled << action->text();
        return enabled;
    };
    // Copies through the menu entry and not directly, so it also fails if that entry stops
    // working. The format is fixed so that the result can be compared with the preview's picture.
    const auto copied = [&form] {
        std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
        menuAction(menu.get(), "复制图片")->trigger();
        return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    };
    QVERIFY(captureAndWait(form));
    const QString first = home.path() + "/kxshot1.jpg";
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(first));
    QCOMPARE(menuState(), (QStringList{"复制图片", "打开图片", "打开所在文件夹", "另存为 PNG（无损）"}));

    // A screen that cannot be saved (its name would leave the folder): shown, said to be
    // unsaved, and copied; there is no file to open.
    {
        // A size unlike the default 480 by 360 tells the captures apart: 300 by 200 in the preview
        // can only be this one.
        SimulatedHandheld sim({{"KXSIM_WIDTH", "300"}, {"KXSIM_HEIGHT", "200"}});
        form.EditSnapName->setText("../escape");
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QVERIFY(reports.last().text.contains("Cannot create file"));
    QCOMPARE(form.Image1->picture().size(), QSize(300, 200));
    QCOMPARE(form.Label2->text(), QString("这张截图没有保存成文件（原因见错误信息）；另选文件夹后右键预览可“保存这张截图”，也可复制图片。"));
    QCOMPARE(menuState(), (QStringList{"复制图片", "保存这张截图"}));
    QCOMPARE(copied(), form.Image1->picture().convertToFormat(QImage::Format_RGB32));
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    QVERIFY(opened.isEmpty());

    // A capture that comes to nothing leaves all three as they were, and the line says so,
    // already while the message is up.
    QStringList linesAtReport;
    // Runs inside the report, so it records what the label said while the message was up. A label
    // updated only afterwards would show here as the old text.
    reports.onReport([&](const Reports::Report &) { linesAtReport << form.Label2->text(); });
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
        QVERIFY(captureAndWait(form));
    }
    // Compared before the next failing capture, which adds another line to the list.
    QCOMPARE(linesAtReport, QStringList{"这次没有抓到图。预览仍是上一张：未保存的截图"});
    QCOMPARE(reports.last().text, QString("找不到设备：请检查 usb 线是否插好、设备是否开机；若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。"));
    QCOMPARE(form.Image1->picture().size(), QSize(300, 200));
    QCOMPARE(form.Label2->text(), QString("这次没有抓到图。预览仍是上一张：未保存的截图"));
    QCOMPARE(menuState(), (QStringList{"复制图片", "保存这张截图"}));

    form.EditSnapName->setText("kxshot");
    QVERIFY(captureAndWait(form));
    // The number goes from 1 to 2: neither the refused name nor the capture without a device used
    // one up.
    const QString second = home.path() + "/kxshot2.jpg";
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(second));
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(form.Label2->text(), "这次没有抓到图。预览仍是上一张：" + QDir::toNativeSeparators(second));
    QCOMPARE(menuState(), (QStringList{"复制图片", "打开图片", "打开所在文件夹", "另存为 PNG（无损）"}));
    QCOMPARE(copied().size(), QSize(480, 360));
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    // A single entry for the whole test: the double click on the unsaved screen had opened
    // nothing, and this one opens the second file, though a failed capture came after it.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(second)});
}

// Describes runs of the adapter by what goes in and all that must come out. An empty loaderArgs
// means that the loader must not have been started at all, which goes with exit code 2 for
// arguments the adapter refuses and 127 for a loader that is not there.
void TestExtras::adapter_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QStringList>("options"); // the adapter's own, before "-u"
    QTest::addColumn<QByteArray>("input");    // on its standard input: the password's line
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("loaderArgs"); // with FILE for the bitmap path
    QTest::addColumn<QByteArray>("out");         // the whole standard output
    QTest::addColumn<QStringList>("err");        // what standard error holds

    // The usual argument lists, shared by many rows. FILE is replaced by the real path at the end
    // of the test, because the temporary folder is not known yet.
    const QStringList plain{"screenshot", "FILE"};
    const QStringList fromInput{"-F", "0", "screenshot", "FILE"};
    const QByteArray taking = "Taking screenshot...\n";
    const QString notFound = "No device selected, or PIN not found";
    QTest::newRow("success") << QByteArray("ok") << QByteArray() << QStringList{} << QByteArray() << 0 << true << plain
                             << taking << QStringList{};
    QTest::newRow("with a PIN") << QByteArray("ok") << QByteArray("2A5C3f10") << QStringList{} << QByteArray() << 0
                                << true << QStringList{"-p", "2A5C3f10", "screenshot", "FILE"} << taking << QStringList{};
    // The password goes on through standard input, never into bjavaloader's arguments.
    QTest::newRow("with a password") << QByteArray("ok") << QByteArray() << QStringList{"-s"}
                                     << QByteArray("s3cret pass\n") << 0 << true << fromInput << taking << QStringList{};
    // The password looks like an option on purpose: it must arrive as text and not be taken for
    // one.
    QTest::newRow("password and PIN") << QByteArray("ok") << QByteArray("2a5c3f10") << QStringList{"-s"}
                                      << QByteArray("-w-\n") << 0 << true
                                      << QStringList{"-p", "2a5c3f10", "-F", "0", "screenshot", "FILE"} << taking
                                      << QStringList{};
    // Kestrix's -p (the device chosen in its dialog), in either order with -s, goes before the environment's.
    QTest::newRow("Kestrix's PIN") << QByteArray("ok") << QByteArray("1234abcd") << QStringList{"-s", "-p2a5c3f10"}
                                   << QByteArray("-p\n") << 0 << true
                                   << QStringList{"-p", "2a5c3f10", "-F", "0", "screenshot", "FILE"} << taking
                                   << QStringList{};
    QTest::newRow("a password as an argument") << QByteArray("ok") << QByteArray() << QStringList{"-ws3cret"}
                                               << QByteArray() << 2 << false << QStringList{} << QByteArray()
                                               << QStringList{"-w would put the device password in an argument list"};
    QTest::newRow("Kestrix's PIN that is not one") << QByteArray("ok") << QByteArray() << QStringList{"-p2a5c;ls"}
                                                   << QByteArray() << 2 << false << QStringList{} << QByteArray()
                                                   << QStringList{"must be hexadecimal"};
    // The PIN is well formed, so the adapter passes it on and it is the loader that refuses it:
    // exit code 1, with the arguments recorded.
    QTest::newRow("another device's PIN") << QByteArray("ok") << QByteArray("1234abcd") << QStringList{} << QByteArray()
                                          << 1 << false << QStringList{"-p", "1234abcd", "screenshot", "FILE"}
                                          << QByteArray() << QStringList{notFound};
    QTest::newRow("no device") << QByteArray("nodevice") << QByteArray() << QStringList{} << QByteArray() << 1 << false
                               << plain << QByteArray() << QStringList{notFound};
    QTest::newRow("USB error") << QByteArray("usb-error") << QByteArray() << QStringList{} << QByteArray() << 1 << false
                               << plain << QByteArray("\n") << QStringList{"Usb::Error caught: "};
    QTest::newRow("Barry error") << QByteArray("barry-error") << QByteArray() << QStringList{} << QByteArray() << 1
                                 << false << plain << QByteArray("\n") << QStringList{"Barry::Error caught: "};
    QTest::newRow("std::exception") << QByteArray("std-exception") << QByteArray() << QStringList{} << QByteArray() << 1
                                    << false << plain << QByteArray("\n") << QStringList{"std::exception caught: "};
    // The order of the texts matters: the last of them must stand in the last line of standard
    // error, the others may be anywhere.
    QTest::newRow("locked, no password") << QByteArray("no-password") << QByteArray() << QStringList{} << QByteArray()
                                         << 1 << false << plain << QByteArray("\n")
                                         << QStringList{"No password specified.", "Password tries left: 10"};
    QTest::newRow("locked, password rejected")
        << QByteArray("password-rejected") << QByteArray() << QStringList{"-s"} << QByteArray("wrong\n") << 1 << false
        << fromInput << QByteArray("\n") << QStringList{"Barry::Error caught: Password rejected by device"};
    QTest::newRow("locked, fewer than 3 tries left")
        << QByteArray("few-tries") << QByteArray() << QStringList{} << QByteArray() << 1 << false << plain
        << QByteArray("\n") << QStringList{"Fewer than 3 password tries remaining in device. Refusing to proceed"};
    QTest::newRow("short file and exit 0") << QByteArray("short") << QByteArray() << QStringList{} << QByteArray() << 0
                                           << true << plain << taking << QStringList{};
    // bjavaloader's own status stays: it ended well, and the adapter says what it did not do.
    QTest::newRow("usage and exit 0") << QByteArray("usage") << QByteArray() << QStringList{} << QByteArray() << 0
                                      << false << plain
                                      << QByteArray("bjavaloader - Command line USB Blackberry Java Loader\n"
                                                    "   -p pin    PIN of device to talk with\n"
                                                    "   -F fd     Read the device password, one line, from file descriptor fd\n"
                                                    "   settime [yyyy-mm-dd HH:MM:SS]\n"
                                                    "      Sets the time on the handheld to the current time\n"
                                                    "      Or the time specified as an argument to settime\n"
                                                    "      If given as argument, current system timezone is assumed\n")
                                      << QStringList{"ended well but wrote no screenshot"};
    // Barry as released takes a password only as -P: the adapter gives it none rather than that.
    QTest::newRow("unpatched Barry, a password") << QByteArray("unpatched") << QByteArray() << QStringList{"-s"}
                                                 << QByteArray("s3cret\n") << 1 << false << QStringList{"-h"}
                                                 << QByteArray() << QStringList{"only on its command line"};
    // The same loader as in the row above. With no password to hand over it is simply used, while
    // that row ends with -h and no screenshot is asked for.
    QTest::newRow("unpatched Barry, no password") << QByteArray("unpatched") << QByteArray() << QStringList{}
                                                  << QByteArray() << 0 << true << plain << taking << QStringList{};
    // Barry takes PIN 0 for none given, and so whatever device is plugged in.
    QTest::newRow("PIN 0") << QByteArray("ok") << QByteArray() << QStringList{"-p000"} << QByteArray() << 2 << false
                           << QStringList{} << QByteArray() << QStringList{"PIN 0 names no device"};
    QTest::newRow("PIN that is not one") << QByteArray("ok") << QByteArray("1; rm -rf ~") << QStringList{} << QByteArray()
                                         << 2 << false << QStringList{} << QByteArray()
                                         << QStringList{"must be hexadecimal"};
    QTest::newRow("no bjavaloader") << QByteArray("missing") << QByteArray() << QStringList{} << QByteArray() << 127
                                    << false << QStringList{} << QByteArray() << QStringList{"not found"};
}

// Starts the script as a process of its own and checks its exit code, both streams, the files left
// behind and the arguments the loader saw.
void TestExtras::adapter()
{
#ifdef Q_OS_WIN
    QSKIP("the adapter is a shell script around the Linux bjavaloader");
#endif
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, pin);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QStringList, loaderArgs);
    QFETCH(QByteArray, out);
    QFETCH(QStringList, err);

    QTemporaryDir dir;
    // A path with a blank and a quote: it must reach the loader as one argument.
    const QString bitmap = dir.filePath("my snap's.bmp");
    const QString source = dir.filePath("source.bmp");
    const QByteArray given = bjavaloaderBitmap(8, 8);
    QVERIFY(!given.isEmpty());
    QVERIFY(writeFile(source, given));

    QProcess process;
    // A copy of the environment: what is inserted below reaches the child process and leaves this
    // one unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRIX_BJAVALOADER", mode == "missing" ? dir.filePath("no-such-loader") : FakeLoader);
    env.insert("FAKE_BJAVALOADER_MODE", mode);
    env.insert("FAKE_BJAVALOADER_PIN", "2a5c3f10");
    env.insert("FAKE_BJAVALOADER_ARGS", dir.filePath("args"));
    env.insert("FAKE_BJAVALOADER_BITMAP", source);
    // Kept outside the test's folder so that it does not turn up in the listing checked below. It
    // borrows that folder's unique name to stay apart from other runs, and is removed by hand.
    const QString received = QDir::temp().filePath(QFileInfo(dir.path()).fileName() + "-password");
    env.insert("FAKE_BJAVALOADER_PASSWORD", received);
    if (!pin.isEmpty())
        env.insert("KESTRIX_BJAVALOADER_PIN", pin);
    process.setProcessEnvironment(env);
    process.start(Adapter, options + QStringList{"-u", "screenshot", bitmap});
    process.write(input);
    // Closes the child's input once the data is written. Without this end of input, a child that
    // reads on would wait until the time runs out.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    const QByteArray stdOut = process.readAllStandardOutput();
    const QString stdErr = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QFileInfo::exists(bitmap), written);
    // The loader's own output reaches Kestrix as it was, each stream on its own.
    QCOMPARE(stdOut, out);
    for (const QString &text : err)
        QVERIFY2(stdErr.contains(text), qPrintable(stdErr));
    // Kestrix shows the last line when it knows no cause: a failed loader's own, never one
    // the adapter adds after it.
    if (!err.isEmpty()) {
        const QStringList lines = stdErr.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty() && lines.last().contains(err.last()), qPrintable(stdErr));
    }
    // The adapter never repeats the password, and bjavaloader reads it as it was typed.
    const QByteArray password = input.chopped(input.endsWith('\n') ? 1 : 0);
    for (const QString &option : options)
        if (option.startsWith("-w"))
            QVERIFY(!stdErr.contains(option.mid(2)));
    // Skipped for an empty password, since every string contains the empty one and the check would
    // fail.
    if (!password.isEmpty())
        QVERIFY2(!stdErr.contains(QString::fromUtf8(password)) && !stdOut.contains(password), qPrintable(stdErr));
    // The password may reach the loader just in the rows whose arguments hold -F; in the others
    // nothing must have been received.
    QCOMPARE(readFile(received), loaderArgs.contains("-F") ? password : QByteArray());
    QFile::remove(received);
    if (written) {
        const QByteArray bytes = readFile(bitmap);
        // A short file must be a true beginning of the given bitmap, so the adapter passed on what
        // there was and neither filled it up nor changed it.
        QVERIFY(mode == "short" ? bytes.size() < given.size() && given.startsWith(bytes) : bytes == given);
    }
    // Nothing of the adapter's own is left beside the screenshot.
    QStringList left{"source.bmp"};
    if (!loaderArgs.isEmpty())
        left << "args";
    if (written)
        left << QFileInfo(bitmap).fileName();
    left.sort();
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. The
    // expected names were sorted to match the listing's order.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), left);

    const QStringList got = QString::fromLocal8Bit(readFile(dir.filePath("args"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(got, loaderArgs.replaceInStrings("FILE", bitmap));
}

// The same failures as seen by the user: the message text, the number of password requests and
// what the details must hold.
void TestExtras::captureThroughTheAdapter_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("report"); // empty: none
    QTest::addColumn<int>("asked");      // password requests, each cancelled
    QTest::addColumn<QStringList>("details");

    QTest::newRow("success") << QByteArray("ok") << QString() << 0 << QStringList{};
    // The cancelled password request takes the place of an error message, so one request is
    // expected and no report.
    QTest::newRow("locked device") << QByteArray("no-password") << QString() << 1 << QStringList{};
    // The message quotes the last line of the loader's usage text without its indentation, while
    // the adapter's own remark goes into the details.
    QTest::newRow("wrote nothing")
        << QByteArray("usage")
        << QString("加载工具已经结束，说是成功了，却没有写出屏幕截图。请再抓一次；若总是这样，请检查加载工具。\n"
                   "加载工具说：If given as argument, current system timezone is assumed")
        << 0 << QStringList{"ended well but wrote no screenshot"};
    QTest::newRow("fewer than 3 tries left")
        << QByteArray("few-tries")
        << QString("设备剩下的密码机会已不到 3 次，Kestrix 不会再试，以免设备清除自己的数据。"
                   "请先用设备厂商的桌面软件解锁设备，然后重新打开 Kestrix 再抓图。")
        << 0 << QStringList{"Fewer than 3 password tries remaining"};
    QTest::newRow("no device") << QByteArray("nodevice") << QString("找不到设备：请检查 usb 线是否插好、设备是否开机；若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。") << 0
                               << QStringList{"No device selected, or PIN not found"};
    QTest::newRow("no bjavaloader")
        << QByteArray("missing")
        << QString("找不到加载工具 bjavaloader：请重新安装 kestrix 软件包（它带有 bjavaloader），或按 Kestrix 的说明从 Barry 的源码编译安装它。")
        << 0 << QStringList{"not found"};
    // The loader claims success here, so the damage comes to light when the bitmap is decoded.
    QTest::newRow("full disk") << QByteArray("short") << QString("截图没有保存：加载工具写出的位图已损坏，它不完整，或其中的图像数据有错。请再抓一次图。\nBitmap image is not valid.") << 0
                               << QStringList{"Taking screenshot"};
}

void TestExtras::captureThroughTheAdapter()
{
#ifdef Q_OS_WIN
    QSKIP("the adapter is a shell script around the Linux bjavaloader");
#endif
    // The adapter embedded in place of the loader, the stand-in on PATH: a whole capture.
    QFETCH(QByteArray, mode);
    QFETCH(QString, report);
    QFETCH(int, asked);
    QFETCH(QStringList, details);

    TestHome home;
    const QString bin = home.makeFolder("bin");
    // Copied under the name that the adapter looks for on PATH. In the "missing" row the folder
    // stays empty.
    if (mode != "missing")
        QVERIFY(QFile::copy(FakeLoader, bin + "/bjavaloader"));
    const QString source = home.path() + "/source.bmp";
    const QByteArray bitmap = bjavaloaderBitmap(320, 240);
    QVERIFY(!bitmap.isEmpty());
    QVERIFY(writeFile(source, bitmap));
    // Kept so that it can be put back after the capture. The system folders stay on the new PATH
    // because the adapter is a shell script and needs the usual tools.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":/usr/bin:/bin");
    // Set in this process, since the program starts the adapter itself and the child inherits
    // these values.
    qputenv("FAKE_BJAVALOADER_BITMAP", source.toLocal8Bit());
    qputenv("FAKE_BJAVALOADER_MODE", mode);
    LoaderRun::setProgramSource(Adapter);

    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    // Everything is put back before the results are checked, because a failed check returns at
    // once and would carry these settings into the next row.
    LoaderRun::setProgramSource(SimulatedHandheld::program());
    qputenv("PATH", path);
    qunsetenv("FAKE_BJAVALOADER_BITMAP");
    qunsetenv("FAKE_BJAVALOADER_MODE");
    QVERIFY(home.workFoldersLeft().isEmpty());
    QCOMPARE(reports.passwordRequests().size(), asked);
    if (mode == "ok") {
        QVERIFY2(reports.empty(), qPrintable(reports.last().text + reports.last().details));
        const std::optional<RgbImage> decoded = decodeBitmap(bitmap);
        QVERIFY(decoded);
        // This QImage uses the decoded buffer without copying it, so decoded must live as long as
        // the image does. A row is 320 * 4 = 1280 bytes.
        const QImage expected(reinterpret_cast<const uchar *>(decoded->pixels.data()), 320, 240, 320 * 4, QImage::Format_RGB32);
        QCOMPARE(form.Image1->picture().convertToFormat(QImage::Format_RGB32), expected);
        // The preview shows a smaller copy in the same proportions: 240 becomes 160, a factor of
        // 2/3, and 320 becomes 213.3, cut to 213.
        QCOMPARE(form.Image1->pixmap().size(), QSize(213, 160));
        QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
        return;
    }
    QCOMPARE(reports.all().size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty()) {
        QCOMPARE(reports.last().text, report);
        for (const QString &text : details)
            QVERIFY2(reports.last().details.contains(text), qPrintable(reports.last().details));
    }
    // Whatever went wrong, no file under the next name may be left that could pass for a
    // screenshot.
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));
}

// Supplies main() with the application object that the widgets need. The generated file is
// included below because a class with Q_OBJECT in a source file must have its moc code compiled
// along with it.
QTEST_MAIN(TestExtras)
#include "tst_extras.moc"
