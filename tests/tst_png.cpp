/*
 * Checks the way of a screenshot to disk as JPEG, PNG or both: its pixels, name, number and
 * metadata, and that the event loop keeps running meanwhile. The tests climb from the encoders
 * alone, through ScreenshotSaver and ScreenshotEncoder in temporary folders, to whole captures
 * through CaptureSession and TForm_Main. Two rules run through them: a number belongs to one
 * screen whatever the format, and a save that fails or is called off leaves no file behind. That
 * is why many tests compare the whole listing of the folder and not just the file they expect.
 */
#include "tests/support/filemetadata.h"
#include "tests/support/testsupport.h"

#include "capture/image/exifblock.h"
#include "capture/image/jpegencoder.h"
#include "capture/saving/pngencoder.h"
#include "capture/saving/saveformat.h"
#include "capture/saving/screenshotencoder.h"
#include "capture/saving/screenshotsaver.h"
#include "common/kestrixerror.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

// The last screenshot, whole, as the window's menu copies it.
QImage copiedScreenshot(TForm_Main &form)
{
    // The menu is the caller's to delete, hence the unique_ptr. Its actions are found by their
    // visible text, so a changed caption breaks this helper. The picture comes back as RGB32
    // because comparing two QImages of different formats gives false even when their pixels agree.
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(form.Image1));
    for (QAction *action : menu->actions())
        if (action->text() == QString("复制图片"))
            action->trigger();
    return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
}

// The picture of a decoded screen as a capture hands it on: its pixels as they are.
QImage pictureOf(const RgbImage &image)
{
    // The QImage borrows the memory and copies nothing, so the RgbImage has to outlive it and its
    // copies. The stride is passed along because a row may be longer than its pixels; without it
    // Qt would assume rows padded to four bytes.
    return QImage(static_cast<const uchar *>(image.rowBytes(0)), image.width, image.height, qsizetype(image.stride()),
                  image.layout == RgbImage::Layout::Bgr ? QImage::Format_BGR888 : QImage::Format_RGB32);
}

std::vector<std::uint8_t> bytesOf(const QByteArray &text)
{
    return {text.begin(), text.end()};
}

// Every name in the folder: files, folders and links, even those that point nowhere.
QStringList namesIn(const QString &folder)
{
    // QDir leaves out dangling links without System and names starting with a dot without Hidden.
    // The encoder's part files start with a dot, so both flags are needed to notice leftovers.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPng : public QObject
{
    Q_OBJECT

private slots:
    void pngHoldsTheExactPixels_data();
    void pngHoldsTheExactPixels();
    void bothFilesShareANumber_data();
    void bothFilesShareANumber();
    void claimTakenMeanwhileGivesBack();
    void otherFormatClaimedAfterTheClaim();
    void unwritableFolderLeavesNothing();
    void formatTexts_data();
    void formatTexts();
    void formatChosenInTheWindow();
    void saveAsPngFromTheMenu_data();
    void saveAsPngFromTheMenu();
    void encodesOffTheWindowsThread_data();
    void encodesOffTheWindowsThread();
    void calledOffLeavesNothing();
    void screenshotGoneWhileEncoded();
    void bigSaveLeavesTheEventLoopFree_data();
    void bigSaveLeavesTheEventLoopFree();
    void metadataLeavesTheImageAsItIs_data();
    void metadataLeavesTheImageAsItIs();
    void metadataTexts_data();
    void metadataTexts();
};

void TestPng::pngHoldsTheExactPixels_data()
{
    QTest::addColumn<QByteArray>("bpp");
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QByteArray>("compression");
    QTest::addColumn<QByteArray>("alpha");
    // The two 32-bit rows differ in the fourth byte of a pixel, 0 here and 255 in the next. Taken
    // for alpha, the 0 would make the whole picture transparent, so both must come out opaque.
    QTest::newRow("32 bits (words)") << QByteArray("32") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("0");
    QTest::newRow("32 bits, alpha byte 255") << QByteArray("32") << QByteArray("topdown") << QByteArray("rgb") << QByteArray("255");
    QTest::newRow("24 bits (three bytes)") << QByteArray("24") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("0");
    QTest::newRow("16 bits 565") << QByteArray("16") << QByteArray("topdown") << QByteArray("bitfields") << QByteArray("0");
    QTest::newRow("8 bits RLE") << QByteArray("8") << QByteArray("bottomup") << QByteArray("rle") << QByteArray("0");
    QTest::newRow("1 bit") << QByteArray("1") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("0");
}

void TestPng::pngHoldsTheExactPixels()
{
    QFETCH(QByteArray, bpp);
    QFETCH(QByteArray, order);
    QFETCH(QByteArray, compression);
    QFETCH(QByteArray, alpha);
    // An odd width: the 24-bit rows' stride is no multiple of four.
    const QByteArray bmp = SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_ORDER", order},
                                                      {"KXSIM_COMPRESSION", compression}, {"KXSIM_ALPHA", alpha},
                                                      {"KXSIM_WIDTH", "203"}, {"KXSIM_HEIGHT", "97"}});
    // At 24 bits a row has 203 * 3 = 609 bytes, which a BMP pads to 612. Mixing up the two lengths
    // would shift each row a little further than the one before.
    const std::optional<RgbImage> screen = decodeBitmap(bmp);
    QVERIFY(screen);
    const PngEncoder::Result png = PngEncoder::encode(pictureOf(*screen));
    QVERIFY2(!png.bytes.empty(), qPrintable(png.error));
    const QByteArray file(reinterpret_cast<const char *>(png.bytes.data()), qsizetype(png.bytes.size()));
    // The eight bytes with which the PNG standard has every file begin. None of them is zero, so
    // the plain literal is compared in full.
    QVERIFY(file.startsWith("\x89PNG\r\n\x1a\n"));

    const QImage decoded = QImage::fromData(file, "PNG");
    QCOMPARE(decoded.size(), QSize(203, 97));
    // A screen is opaque. An alpha channel in the file would mean that the unused fourth byte had
    // been taken for transparency.
    QVERIFY(!decoded.hasAlphaChannel());
    // For a picture without alpha, pixel() returns 0xFF in the top byte, so at() has to as well.
    // The loop stops at the first difference and prints both values in hexadecimal, which tells
    // more than comparing two whole images.
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            if (decoded.pixel(x, y) != screen->at(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2: %3, not %4").arg(x).arg(y)
                                     .arg(decoded.pixel(x, y), 8, 16).arg(screen->at(x, y), 8, 16)));
}

void TestPng::bothFilesShareANumber_data()
{
    QTest::addColumn<QStringList>("saved");   // the endings saved
    // The test reads a mark at the end of a name: a slash makes a folder, an @ makes a link to
    // nothing, and without a mark an ordinary file is written.
    QTest::addColumn<QStringList>("present"); // files already in the folder
    QTest::addColumn<int>("number");          // the number they get, starting from 7
    const QStringList both{".jpg", ".png"}, jpeg{".jpg"}, png{".png"};
    QTest::newRow("free") << both << QStringList{} << 7;
    QTest::newRow("a PNG of the number") << both << QStringList{"kxshot7.png"} << 8;
    QTest::newRow("a JPEG of the number") << both << QStringList{"kxshot7.jpg"} << 8;
    // The PNG takes 7 and the JPEG takes 8. Each number has one name still free, but a pair needs
    // both, so it goes to 9.
    QTest::newRow("one of each, on different numbers") << both << QStringList{"kxshot7.png", "kxshot8.jpg"} << 9;
    QTest::newRow("a folder named like the PNG") << both << QStringList{"kxshot7.png/"} << 8;
    // Only .jpg and .png take a number. A file ending in .jpeg does not, although it holds the
    // same format.
    QTest::newRow("other endings do not count") << both << QStringList{"kxshot7.bmp", "kxshot7.jpeg"} << 7;
    // One number, one screen: a file of the number in a format not saved now takes it too.
    QTest::newRow("JPEG alone, a PNG of the number") << jpeg << QStringList{"kxshot7.png"} << 8;
    QTest::newRow("PNG alone, a JPEG of the number") << png << QStringList{"kxshot7.jpg"} << 8;
    QTest::newRow("JPEG alone, a folder named like the PNG") << jpeg << QStringList{"kxshot7.png/"} << 8;
    // The PNG blocks 7 although no PNG is being saved, and 8 is blocked by the JPEG's own name, so
    // the search has to go on to 9.
    QTest::newRow("JPEG alone, PNG and JPEG on two numbers") << jpeg << QStringList{"kxshot7.png", "kxshot8.jpg"} << 9;
    QTest::newRow("JPEG alone, other endings") << jpeg << QStringList{"kxshot7.bmp", "kxshot7.jpeg"} << 7;
#ifndef Q_OS_WIN
    // A link that points nowhere holds its name all the same (a name ending in @).
    QTest::newRow("JPEG alone, a dangling link named like the PNG") << jpeg << QStringList{"kxshot7.png@"} << 8;
    QTest::newRow("PNG alone, a dangling link named like the JPEG") << QStringList{".png"} << QStringList{"kxshot7.jpg@"} << 8;
#endif
}

void TestPng::bothFilesShareANumber()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, present);
    QFETCH(int, number);
    QTemporaryDir dir;
    for (const QString &name : present) {
        // The mark comes off before the name reaches the disk. The link's target is a name that
        // this test does not create, so the link stays dangling.
        if (name.endsWith('/'))
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        else if (name.endsWith('@'))
            QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath(name.chopped(1))));
        else
            QVERIFY(writeFile(dir.filePath(name), "earlier " + name.toLatin1()));
    }
    // Different bytes for each format, so that contents written under the wrong ending would show.
    const auto jpeg = bytesOf("jpeg bytes"), png = bytesOf("png bytes");
    std::vector<ScreenshotSaver::File> files;
    for (const QString &suffix : saved)
        files.push_back({suffix, suffix == ".jpg" ? jpeg : png});
    // The search starts at 7. The order of the files counts: paths comes back in that order, and
    // path is the first of them.
    const ScreenshotSaver::Saved written = ScreenshotSaver::save(dir.path(), "kxshot", 7, files);
    QCOMPARE(written.number, number);
    const QString name = "kxshot" + QString::number(number);
    QStringList paths;
    for (const QString &suffix : saved)
        paths << dir.path() + "/" + name + suffix;
    QCOMPARE(written.paths, paths);
    QCOMPARE(written.path, paths.front());
    for (const QString &suffix : saved)
        QCOMPARE(readFile(dir.path() + "/" + name + suffix), suffix == ".jpg" ? QByteArray("jpeg bytes") : QByteArray("png bytes"));
    // Files that were there before must still hold their own bytes; being skipped is not enough if
    // they were opened for writing on the way.
    for (const QString &name : present)
        if (!name.endsWith('/') && !name.endsWith('@'))
            QCOMPARE(readFile(dir.filePath(name)), "earlier " + name.toLatin1());
    // Nothing else: no part file, no half of a pair on a skipped number.
    QStringList expected = present;
    for (QString &name : expected)
        if (name.endsWith('/') || name.endsWith('@'))
            name.chop(1);
    for (const QString &suffix : saved)
        expected << name + suffix;
    // The listing comes sorted by name, so the expected names have to be sorted as well, with the
    // marks already taken off.
    expected.sort();
    QCOMPARE(namesIn(dir.path()), expected);
}

void TestPng::claimTakenMeanwhileGivesBack()
{
    // The name the second file wants appears only once the first is claimed, as when
    // another copy saves into the folder at that moment: a dangling link is no file that
    // exists, yet no name is claimed over it.
    QTemporaryDir dir;
#ifdef Q_OS_WIN
    QSKIP("needs a link that points nowhere");
#else
    // Number 1 is half free: the JPEG's name can be claimed, the PNG's cannot because of the link.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("kxshot1.png")));
    const auto jpeg = bytesOf("jpeg"), png = bytesOf("png");
    const auto saved = ScreenshotSaver::save(dir.path(), "kxshot", 1,
                                             std::vector<ScreenshotSaver::File>{{".jpg", jpeg}, {".png", png}});
    QCOMPARE(saved.number, 2);
    // kxshot1.jpg is the name to miss here. The claim on it has to be given back when the second
    // one fails, or an empty file would stay on a number that was skipped.
    QCOMPARE(namesIn(dir.path()), (QStringList{"kxshot1.png", "kxshot2.jpg", "kxshot2.png"}));
    // The link still points where it did, so nothing was written through it or put in its place.
    QCOMPARE(QFileInfo(dir.filePath("kxshot1.png")).symLinkTarget(), dir.filePath("nowhere"));
#endif
}

void TestPng::otherFormatClaimedAfterTheClaim()
{
    // Another copy claims the PNG name of the number just after this JPEG claimed its own:
    // that number is the other screen's, and this one moves on to the next.
    QTemporaryDir dir;
    // Counts the claims of number 1 alone. The value of 1 checked below therefore also says that
    // the saver did not come back to that number after losing it.
    int hooked = 0;
    ScreenshotSaver::setClaimedHook([&](std::int32_t number) {
        if (number == 1 && ++hooked == 1)
            QVERIFY(writeFile(dir.filePath("kxshot1.png"), "another copy's"));
    });
    // The hook is static and refers to local variables. It has to be cleared even when a check
    // returns early, or a later save in this process would call it with those variables gone.
    const auto guard = qScopeGuard([] { ScreenshotSaver::setClaimedHook({}); });
    const auto saved = ScreenshotSaver::save(dir.path(), "kxshot", 1, std::vector<ScreenshotSaver::File>{{".jpg", bytesOf("jpeg")}});
    QCOMPARE(hooked, 1);
    QCOMPARE(saved.number, 2);
    QCOMPARE(namesIn(dir.path()), (QStringList{"kxshot1.png", "kxshot2.jpg"}));
    QCOMPARE(readFile(dir.filePath("kxshot1.png")), QByteArray("another copy's"));
    QCOMPARE(readFile(dir.filePath("kxshot2.jpg")), QByteArray("jpeg"));
}

void TestPng::unwritableFolderLeavesNothing()
{
    QTemporaryDir dir;
    // The folder is missing altogether, so creating the very first file fails and no other number
    // can help. The save must give up with an error and not go on counting.
    const QString missing = dir.filePath("gone");
    const auto jpeg = bytesOf("jpeg"), png = bytesOf("png");
    try {
        // The PNG is listed first here, unlike in the other tests, and the message has to name
        // that one: the file that failed, not a fixed format.
        ScreenshotSaver::save(missing, "kxshot", 3, std::vector<ScreenshotSaver::File>{{".png", png}, {".jpg", jpeg}});
        QFAIL("saved into a folder that is not there");
    } catch (const KestrixError &error) {
        // The first file's name, after what went wrong.
        QVERIFY2(error.message().endsWith(QString("Cannot create file %1").arg(QDir::toNativeSeparators(missing + "/kxshot3.png"))),
                 qPrintable(error.message()));
    }
    // The outer folder is still empty, so the saver did not create the missing folder on its own
    // either.
    QVERIFY(namesIn(dir.path()).isEmpty());
}

void TestPng::formatTexts_data()
{
    QTest::addColumn<QByteArray>("config"); // kxshot.conf's [General] lines
    QTest::addColumn<int>("format");
    QTest::newRow("absent: JPEG as always") << QByteArray() << int(SaveFormat::Jpeg);
    QTest::newRow("jpeg") << QByteArray("format=jpeg\n") << int(SaveFormat::Jpeg);
    QTest::newRow("png") << QByteArray("format=png\n") << int(SaveFormat::Png);
    QTest::newRow("both") << QByteArray("format=both\n") << int(SaveFormat::Both);
    QTest::newRow("unknown text: JPEG") << QByteArray("format=tiff\n") << int(SaveFormat::Jpeg);
}

void TestPng::formatTexts()
{
    QFETCH(QByteArray, config);
    QFETCH(int, format);
    TestHome home;
    home.writeConfig("[General]\n" + config);
    QCOMPARE(int(SaveFormat::stored()), format);
    // Both is stored whatever the row started with, so the absent and the unknown text must be
    // replaced just like a valid one. The value is then checked as text in the file and as read
    // back.
    SaveFormat::store(SaveFormat::Both);
    QCOMPARE(home.configValue("format"), QString("both"));
    QCOMPARE(SaveFormat::stored(), SaveFormat::Both);
}

void TestPng::formatChosenInTheWindow()
{
    TestHome home;
    ReportRecorder reports;
    {
        TForm_Main form;
        QCOMPARE(form.ComboFormat->currentText(), QString("存为 JPEG"));
        QVERIFY(!home.hasConfigValue("format")); // shown, not written
        QVERIFY(captureAndWait(form));
        QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});

        // The counter stands at 1, so 2 would be next. This PNG takes that number, and the pair
        // goes to 3.
        QVERIFY(writeFile(home.path() + "/kxshot2.png", "an earlier PNG"));
        form.ComboFormat->setFocus();
        QTest::keyClick(form.ComboFormat, Qt::Key_End); // the last entry: both
        QCOMPARE(form.ComboFormat->currentText(), QString("存为 JPEG 和 PNG"));
        // The choice is written as soon as it is made, before any capture uses it.
        QCOMPARE(home.configValue("format"), QString("both"));
        QVERIFY(captureAndWait(form));
        QVERIFY2(reports.empty(), qPrintable(reports.last().text));
        // The number free for both, and the window says both.
        QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.png", "kxshot3.jpg", "kxshot3.png"}));
        // The label gives the first file with its full path and the second by name alone, as both
        // lie in the same folder.
        QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(home.path() + "/kxshot3.jpg") + " 和 kxshot3.png");
        QCOMPARE(form.counter(), 3);
        QCOMPARE(QImage(home.path() + "/kxshot3.png").size(), QSize(480, 360));
        // PNG loses nothing, so the file must match the copied picture pixel for pixel. The JPEG
        // beside it could not be checked this way.
        QCOMPARE(QImage(home.path() + "/kxshot3.png").convertToFormat(QImage::Format_RGB32), copiedScreenshot(form));
    }
    // Remembered.
    TForm_Main again;
    // The first window went with its block, so this one can only have the choice from the stored
    // configuration.
    QCOMPARE(again.ComboFormat->currentText(), QString("存为 JPEG 和 PNG"));
    // The middle entry, PNG alone. With no JPEG written, the label below has just the PNG's path,
    // and the number goes on from 3 to 4.
    again.ComboFormat->setCurrentIndex(1);
    QCOMPARE(home.configValue("format"), QString("png"));
    QVERIFY(captureAndWait(again));
    QCOMPARE(QDir::fromNativeSeparators(again.Label2->text()), home.path() + "/kxshot4.png");
    QVERIFY(!QFile::exists(home.path() + "/kxshot4.jpg"));
}

void TestPng::saveAsPngFromTheMenu_data()
{
    QTest::addColumn<QStringList>("before"); // files there before the capture
    // Files put there in advance influence which number the capture takes. Changes in the next
    // column come after it, when the number is settled.
    QTest::addColumn<QStringList>("after");  // "+name" written, "-name" removed after it
    QTest::addColumn<int>("number");         // the capture's
    QTest::addColumn<bool>("added");         // the PNG saved, or refused with a reason
    QTest::newRow("beside the JPEG") << QStringList{} << QStringList{} << 1 << true;
    // A stranger's kxshot1.png makes 1 another screen's: the capture is 2, and so is its PNG.
    QTest::newRow("a stranger's PNG of the next number") << QStringList{"kxshot1.png"} << QStringList{} << 2 << true;
    // The PNG may not move to a free number, because that would separate it from its JPEG. A taken
    // name is therefore a refusal.
    QTest::newRow("its PNG name taken after the capture") << QStringList{} << QStringList{"+kxshot1.png"} << 1 << false;
    QTest::newRow("its JPEG gone") << QStringList{} << QStringList{"-kxshot1.jpg"} << 1 << false;
}

void TestPng::saveAsPngFromTheMenu()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, number);
    QFETCH(bool, added);
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    // The action belongs to the menu, so the pointer holds only as long as the menu does. A null
    // result means that the entry is missing, which is different from an entry that is disabled.
    const auto saveAsPng = [&](QMenu *menu) {
        const QList<QAction *> actions = menu->actions();
        const auto it = std::find_if(actions.begin(), actions.end(),
                                     [](QAction *a) { return a->text() == QString("另存为 PNG（无损）"); });
        return it == actions.end() ? nullptr : *it;
    };
    // Before any capture there is nothing to save: the entry is shown, but disabled.
    std::unique_ptr<QMenu> menuBefore(form.makeScreenshotMenu(form.Image1));
    QVERIFY(saveAsPng(menuBefore.get()) && !saveAsPng(menuBefore.get())->isEnabled());

    for (const QString &name : before)
        QVERIFY(writeFile(home.path() + "/" + name, "earlier"));
    QVERIFY(captureAndWait(form));
    const QString name = "kxshot" + QString::number(number);
    const QString jpeg = home.path() + "/" + name + ".jpg", png = home.path() + "/" + name + ".png";
    QVERIFY(QFile::exists(jpeg));
    // Saved a second or more after the capture: the PNG still says when the screen came.
    const QMap<QString, QString> captured = ownMetadata(readFile(jpeg));
    // The moment of capture is read out of the JPEG itself, which makes the file the reference for
    // the PNG's time.
    const QDateTime taken = QDateTime::fromString(captured.value("time"), Qt::ISODate);
    QVERIFY2(taken.isValid(), qPrintable(captured.value("time")));
    for (const QString &change : after)
        QVERIFY(change.startsWith('+') ? writeFile(home.path() + "/" + change.mid(1), "earlier")
                                       : QFile::remove(home.path() + "/" + change.mid(1)));
    // Listed after the changes, so that a refused save can be checked against exactly this state.
    const QStringList present = filesIn(home.path());
    // The time is written in whole seconds. Without waiting for the next one, a PNG stamped with
    // the moment of saving could carry the same time by chance, and the comparison below would
    // prove nothing.
    if (added)
        QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > taken.toSecsSinceEpoch());
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(form.Image1));
    QAction *action = saveAsPng(menu.get());
    // The entry is enabled in the rows that end in a refusal too: the clash is found when the
    // action is triggered, not when the menu is made.
    QVERIFY(action && action->isEnabled());
    // The results are checked straight after this call, with no wait, so the save has to be
    // complete when trigger() returns.
    action->trigger();
    const QString shownJpeg = QDir::toNativeSeparators(jpeg);
    if (added) {
        QVERIFY2(reports.empty(), qPrintable(reports.last().text));
        QCOMPARE(ownMetadata(readFile(png)), captured);
        // The capture's own pixels, exactly, under the JPEG's name and number.
        QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32), copiedScreenshot(form));
        QCOMPARE(form.Label2->text(), shownJpeg + " 和 " + name + ".png");
        QCOMPARE(filesIn(home.path()), QStringList(present) << name + ".png");
    } else {
        // Told why, and nothing written: not under the number, not under another.
        QCOMPARE(reports.all().size(), 1);
        // The state of the disk picks the expected reason: with the JPEG still there the PNG's
        // name was taken, without it the screenshot to save beside is gone.
        const QString why = QFile::exists(jpeg) ? ScreenshotSaver::nameTakenText(png)
                                                : ScreenshotSaver::screenshotGoneText(png, jpeg);
        QCOMPARE(reports.last().text, Reports::withFullStop(why));
        QCOMPARE(filesIn(home.path()), present);
        QCOMPARE(form.Label2->text(), shownJpeg);
    }
    for (const QString &earlier : before)
        QCOMPARE(readFile(home.path() + "/" + earlier), QByteArray("earlier"));
    // The PNG joins the number of its capture, so neither a save nor a refusal moves the counter.
    QCOMPARE(form.counter(), number);
    // Once is enough.
    std::unique_ptr<QMenu> again(form.makeScreenshotMenu(form.Image1));
    // A saved PNG disables the entry. After a refusal it stays enabled, so the user can clear the
    // obstacle and try again.
    QCOMPARE(saveAsPng(again.get())->isEnabled(), !added);
    // The next capture is the next number: none of its files holds another screen.
    QVERIFY(captureAndWait(form));
    // Where the capture was 2, this one is 3. In the row whose JPEG was removed, number 1 is free
    // on disk again, yet the next capture still takes 2.
    QCOMPARE(form.counter(), number + 1);
    QVERIFY(QFile::exists(home.path() + "/kxshot" + QString::number(number + 1) + ".jpg"));
}

void TestPng::encodesOffTheWindowsThread_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("layout");
    QTest::newRow("PNG, 24-bit") << int(SaveFormat::Png) << int(RgbImage::Layout::Bgr);
    QTest::newRow("JPEG and PNG, 32-bit") << int(SaveFormat::Both) << int(RgbImage::Layout::Words);
    QTest::newRow("JPEG, 24-bit") << int(SaveFormat::Jpeg) << int(RgbImage::Layout::Bgr);
}

void TestPng::encodesOffTheWindowsThread()
{
    QFETCH(int, format);
    QFETCH(int, layout);
    // A large screen of noise: its PNG takes long enough to see the thread go on meanwhile.
    auto *pixels = new RgbImage(4000, 3000, RgbImage::Layout(layout));
    // A fixed start value gives the same noise on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int y = 0; y < pixels->height; ++y) {
        std::uint8_t *row = pixels->rowBytes(y);
        // The loop fills the whole stride, padding included. Each byte comes from the top of the
        // generator's state, because the low bits of such a generator repeat after a short period
        // and would compress well.
        for (std::size_t i = 0; i < pixels->stride(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = std::uint8_t(seed >> 24);
        }
        // The noise went into the fourth byte of each pixel as well. QImage expects 0xFF there in
        // RGB32, so it is set again.
        if (pixels->layout == RgbImage::Layout::Words)
            for (int x = 0; x < pixels->width; ++x)
                pixels->row(y)[x] |= 0xFF000000u;
    }
    const bool words = pixels->layout == RgbImage::Layout::Words;
    // The cleanup function makes the QImage family the owner: the pixels are deleted when the last
    // copy sharing them goes, so nothing here may delete them by hand.
    QImage picture(static_cast<const uchar *>(pixels->rowBytes(0)), pixels->width, pixels->height,
                   qsizetype(pixels->stride()), words ? QImage::Format_RGB32 : QImage::Format_BGR888,
                   [](void *owned) { delete static_cast<RgbImage *>(owned); }, pixels);
    // Encoded here on the test's own thread, as the reference for the file that the encoder's
    // thread will write. It has to happen while the pixels are certainly alive.
    const JpegEncoder::Result jpeg = SaveFormat::writesJpeg(SaveFormat::Format(format)) ? JpegEncoder::encode(*pixels)
                                                                                     : JpegEncoder::Result{};

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto encoder = std::make_unique<ScreenshotEncoder>();
    // Connected before the start, so that the signal cannot slip by unseen.
    QSignalSpy finished(encoder.get(), &ScreenshotEncoder::finished);
    // The timer fires only while this thread handles events, so its count shows whether the
    // encoder blocked it.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    // Taken before the picture is let go below, as the decoded PNG is compared with it at the end.
    const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    encoder->start(picture, *pixels, SaveFormat::Format(format), dir.path(), "kxshot", 5);
    picture = QImage(); // the encoder keeps the pixels alive on its own
    QVERIFY(encoder->isRunning());
    // The wait runs the event loop, which delivers both the ticks and the finished signal. A
    // minute is the upper limit, not the expected time.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY(!encoder->isRunning());
    // The thread that started it went on handling events the whole time.
    QVERIFY2(ticks >= 3, qPrintable(QString("%1 ticks").arg(ticks)));
    // takeFirst() removes the entry from the spy, so the spy holds no copy of the parts when files
    // is cleared further down.
    auto files = finished.takeFirst().first().value<ScreenshotEncoder::Files>();
    QVERIFY(!files.failure);
    // Written into the folder, under part names alone until they are saved.
    const QStringList parts = files.parts.paths();
    // One part file for each format. The listing below must have just as many names, so the
    // encoder left nothing else in the folder.
    QCOMPARE(parts.size(), format == int(SaveFormat::Both) ? 2 : 1);
    QCOMPARE(namesIn(dir.path()).size(), parts.size());
    for (const QString &part : parts)
        QVERIFY2(QFileInfo(part).fileName().startsWith(".kestrix-") && QFileInfo(part).fileName().endsWith(".part"),
                 qPrintable(part));
    // This is the overload for parts: the files are already written and get their final names
    // here. Number 5 is free, so it is taken as asked.
    const auto saved = ScreenshotSaver::save(dir.path(), "kxshot", 5, files.parts);
    QCOMPARE(saved.number, 5);
    QStringList names;
    if (SaveFormat::writesJpeg(SaveFormat::Format(format)))
        names << "kxshot5.jpg";
    if (SaveFormat::writesPng(SaveFormat::Format(format)))
        names << "kxshot5.png";
    QCOMPARE(namesIn(dir.path()), names);
    // Letting go of parts that were not saved would remove them. After the save they have become
    // the screenshots, so the listing must not change.
    files = {};
    QCOMPARE(namesIn(dir.path()), names); // saved parts stay when the last copy goes
    if (SaveFormat::writesJpeg(SaveFormat::Format(format)))
        QCOMPARE(readFile(dir.filePath("kxshot5.jpg")), QByteArray(reinterpret_cast<const char *>(jpeg.bytes.data()), qsizetype(jpeg.bytes.size())));
    if (!SaveFormat::writesPng(SaveFormat::Format(format)))
        return;
    // Rows that save JPEG alone have returned by now; their file was compared byte for byte above.
    const QImage decoded = QImage(dir.filePath("kxshot5.png")).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded.size(), QSize(4000, 3000));
    // Every seventh row and every third column: 429 * 1334 = 572,286 of the 12 million pixels.
    // Neither step divides its dimension, and the sample keeps the test quick.
    for (int y = 0; y < decoded.height(); y += 7)
        for (int x = 0; x < decoded.width(); x += 3)
            if (decoded.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
}

void TestPng::calledOffLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RgbImage pixels(4000, 3000, RgbImage::Layout::Bgr);
    for (int y = 0; y < pixels.height; ++y)
        for (std::size_t i = 0; i < pixels.stride(); ++i)
            pixels.rowBytes(y)[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
    // The picture only borrows these pixels. They are declared before the encoder, so they are
    // destroyed after it even when a check returns early.
    const QImage picture(static_cast<const uchar *>(pixels.rowBytes(0)), pixels.width, pixels.height,
                         qsizetype(pixels.stride()), QImage::Format_BGR888);
    ScreenshotEncoder encoder;
    QSignalSpy finished(&encoder, &ScreenshotEncoder::finished);
    encoder.start(picture, pixels, SaveFormat::Both, dir.path(), "kxshot", 1);
    // Called off before the event loop has run once, so the encoder may be at any point, even
    // before its first part file.
    encoder.callOff();
    // The finished signal comes for an encoding that was called off as well; whoever waits for it
    // is not left hanging.
    QVERIFY(finished.wait(60000));
    const auto files = finished.takeFirst().first().value<ScreenshotEncoder::Files>();
    // The failure is set and no parts are handed over, so a receiver cannot save half a result by
    // mistake.
    QVERIFY(files.failure);
    QVERIFY(files.parts.isEmpty());
    QCOMPARE(namesIn(dir.path()), QStringList{});
}

void TestPng::screenshotGoneWhileEncoded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString jpeg = dir.filePath("kxshot4.jpg");
    QVERIFY(writeFile(jpeg, "the screenshot"));
    // Its JPEG goes while the PNG is made: the number may be another capture's by then.
    const auto encode = [&](ByteSink &sink, QString &) {
        // Removed from inside the encoding function: the JPEG exists when saveBeside starts and is
        // gone when the bytes are there. A check at the start alone would miss that.
        QFile::remove(jpeg);
        const std::uint8_t bytes[] = {1, 2, 3};
        return sink.write(bytes, sizeof bytes);
    };
    try {
        // The bytes are left empty, and the function writes them into the sink instead.
        ScreenshotSaver::saveBeside(jpeg, 4, {".png", {}, encode});
        QFAIL("saved beside a screenshot that is gone");
    } catch (const KestrixError &error) {
        QCOMPARE(error.message(), ScreenshotSaver::screenshotGoneText(dir.filePath("kxshot4.png"), jpeg));
    }
    // The bytes were written successfully, so an empty folder shows that they were discarded
    // afterwards, with no part file and no claimed name remaining.
    QCOMPARE(namesIn(dir.path()), QStringList{});
}

void TestPng::bigSaveLeavesTheEventLoopFree_data()
{
    QTest::addColumn<bool>("cancelled"); // Esc while the files are encoded
    QTest::newRow("saved") << false;
    QTest::newRow("cancelled while encoding") << true;
}

void TestPng::bigSaveLeavesTheEventLoopFree()
{
    QFETCH(bool, cancelled);
    TestHome home;
    // 4000 * 3000 pixels of three bytes are 36 million bytes, large enough for the encoding to
    // leave room for timer ticks and for a cancel.
    SimulatedHandheld sim({{"KXSIM_WIDTH", "4000"}, {"KXSIM_HEIGHT", "3000"}, {"KXSIM_BPP", "24"}});
    TestSession s;
    s.request().format = SaveFormat::Both;
    // Below zero the timer does not count. The decoded signal sets it to 0, so the time spent on
    // loading the screen stays out of it.
    int ticks = -1; // counted from the screen's decoding on
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
        if (ticks >= 0)
            ++ticks;
    });
    tick.start(1);
    bool cancelAccepted = false;
    connect(&s.session(), &CaptureSession::decoded, [&] {
        ticks = 0;
        // The zero timer puts the cancel into the event loop, after the handlers of decoded have
        // returned. It arrives during the encoding and not in the middle of the signal.
        if (cancelled)
            QTimer::singleShot(0, [&] { cancelAccepted = s.session().cancel(); });
    });
    int ticksAtEnd = -1;
    // Noted at the signal itself, because the timer goes on ticking until capture() returns.
    connect(&s.session(), &CaptureSession::finished, [&] { ticksAtEnd = ticks; });
    QVERIFY(s.capture(60000));
    QCOMPARE(s.outcomes().size(), 1);
    const CaptureSession::Outcome outcome = s.outcomes().first();
    // Checked for both rows: a cancelled capture still hands on the picture it had decoded.
    QCOMPARE(outcome.picture.size(), QSize(4000, 3000));
    if (cancelled) {
        // The session has to accept a cancel at this late stage, when the screen is already in and
        // only the files are missing.
        QVERIFY(cancelAccepted);
        QCOMPARE(outcome.kind, CaptureSession::Outcome::Kind::Cancelled);
        // Its part files go as the encoder stops, at its next piece of file. The encoder's
        // thread may not have made its part yet: its end is what to wait for, not an empty folder.
        QTRY_VERIFY_WITH_TIMEOUT(s.session().findChildren<ScreenshotEncoder *>().isEmpty(), 60000);
        QCOMPARE(filesIn(home.path()), QStringList{});
        // The encoding called off does not hold up the next capture.
        cancelled = false;
        // The handler of decoded reads the flag by reference, so clearing it above lets this
        // second capture run through. One format is enough here and is quicker.
        s.request().format = SaveFormat::Jpeg;
        QVERIFY(s.capture(60000));
        QCOMPARE(s.outcomes().last().kind, CaptureSession::Outcome::Kind::Saved);
        // The file is number 2 although the folder was empty: the cancelled capture's number is
        // not handed out again.
        QCOMPARE(filesIn(home.path()), QStringList{"kxshot2.jpg"});
        return;
    }
    QCOMPARE(outcome.kind, CaptureSession::Outcome::Kind::Saved);
    // Between the screen and its files the event loop went on: a window keeps painting.
    QVERIFY2(ticksAtEnd >= 2, qPrintable(QString("%1 ticks").arg(ticksAtEnd)));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot1.png"}));
    // The file is compared with the outcome's picture, both brought to one format first because
    // QImage's comparison includes the format.
    const QImage png(home.path() + "/kxshot1.png");
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), outcome.picture.convertToFormat(QImage::Format_RGB32));
}

void TestPng::metadataLeavesTheImageAsItIs_data()
{
    QTest::addColumn<QByteArray>("bpp");
    QTest::newRow("24-bit screen") << QByteArray("24");
    QTest::newRow("32-bit screen") << QByteArray("32");
}

void TestPng::metadataLeavesTheImageAsItIs()
{
    QFETCH(QByteArray, bpp);
    const std::optional<RgbImage> screen = decodeBitmap(
        SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_WIDTH", "203"}, {"KXSIM_HEIGHT", "97"}}));
    QVERIFY(screen);
    const ScreenshotMetadata metadata{QDateTime::currentDateTime(), "RIM 8700 (fakeberry)"};
    const auto asBytes = [](const std::vector<std::uint8_t> &v) {
        return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
    };

    // The JPEG: today's file with one APP1 marker put in right after the JFIF header.
    const QByteArray plain = asBytes(JpegEncoder::encode(*screen).bytes);
    // The same pixels, encoded a second time with the Exif block. Any difference apart from that
    // block would mean that the metadata touches the image.
    const QByteArray tagged = asBytes(JpegEncoder::encode(*screen, metadata.exifBlock()).bytes);
    QVERIFY(!plain.isEmpty());
    QVERIFY(app1Offsets(plain).isEmpty());
    // Two bytes for the start marker, then the JFIF header of 18: a marker of 2 and a length of
    // 0x0010, which is 16 and counts itself. The new block therefore starts at byte 20.
    QCOMPARE(app1Offsets(tagged), QList<qsizetype>{2 + 18});
    QCOMPARE(tagged.mid(2, 18), plain.mid(2, 18));
    // The length of 9 is given because the text contains zero bytes; without it the array would
    // end after the second byte.
    QVERIFY(tagged.mid(2, 18).startsWith(QByteArray("\xff\xe0\x00\x10JFIF\0", 9)));
    // With the block cut out, the rest is the plain file byte for byte, so the compressed data is
    // the same too.
    QCOMPARE(withoutApp1(tagged), plain);

    // The PNG: the same image data, the texts before it, and without metadata no text at all.
    const QImage picture = pictureOf(*screen);
    const QByteArray plainPng = asBytes(PngEncoder::encode(picture).bytes);
    const QByteArray taggedPng = asBytes(PngEncoder::encode(picture, metadata).bytes);
    QCOMPARE(pngImageData(taggedPng), pngImageData(plainPng));
    QVERIFY(!pngImageData(plainPng).isEmpty());
    QList<QByteArray> chunks = pngChunkTypes(plainPng);
    QCOMPARE(chunks.first(), QByteArray("IHDR"));
    QCOMPARE(chunks.last(), QByteArray("IEND"));
    // Leaves out the first and last chunk, which were just checked. Whatever lies between has to
    // be image data, so no text slips in unasked.
    QVERIFY(std::all_of(chunks.begin() + 1, chunks.end() - 1, [](const QByteArray &t) { return t == "IDAT"; }));
    QList<QByteArray> taggedChunks = pngChunkTypes(taggedPng);
    // The texts stand before the image data. This model is plain ASCII, which the tEXt chunk can
    // hold, as the PNG standard limits it to Latin-1.
    QCOMPARE(taggedChunks.mid(0, 4), (QList<QByteArray>{"IHDR", "tEXt", "tEXt", "tEXt"}));
    // After IHDR and three texts, the tagged list continues as the plain one does after IHDR, with
    // the same number of IDAT chunks.
    QCOMPARE(taggedChunks.mid(4), chunks.mid(1));
    QCOMPARE(QImage::fromData(taggedPng, "PNG"), QImage::fromData(plainPng, "PNG"));
    QCOMPARE(QImage::fromData(taggedPng, "PNG").convertToFormat(QImage::Format_RGB32), picture.convertToFormat(QImage::Format_RGB32));
}

void TestPng::metadataTexts_data()
{
    QTest::addColumn<int>("offset");       // the time's offset from UTC, in seconds
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("time");     // as written, ISO 8601
    QTest::addColumn<QString>("jpegModel"); // the Exif Model; empty: none
    QTest::addColumn<QString>("pngModel");  // the PNG's Source; empty: none
    // 8 * 3600 seconds appear in the text as +08:00.
    QTest::newRow("a model in ASCII") << 8 * 3600 << "RIM 8700 (fakeberry)" << "2026-12-26T08:30:05+08:00"
                                      << "RIM 8700 (fakeberry)" << "RIM 8700 (fakeberry)";
    // An offset of zero is written out as +00:00 and not shortened to Z. With no model the entry
    // is left out of both files.
    QTest::newRow("no model") << 0 << "" << "2026-12-26T08:30:05+00:00" << "" << "";
    // Minus 12,600 seconds must become -03:30. Rounding to hours, or giving the minutes a sign of
    // their own, would show here.
    QTest::newRow("west of UTC, by half an hour") << -(3 * 3600 + 1800) << "8700" << "2026-12-26T08:30:05-03:30"
                                                  << "8700" << "8700";
    // Exif's ASCII is 7-bit: rather none than garbage. The PNG says it in UTF-8.
    QTest::newRow("a Chinese model") << 8 * 3600 << "黑莓 8700" << "2026-12-26T08:30:05+08:00" << "" << "黑莓 8700";
    // The character fits in one byte but lies above 127, so the JPEG goes without a model while
    // the PNG keeps it.
    QTest::newRow("Latin-1 is not ASCII") << 3600 << "Caf\u00e9 8700" << "2026-12-26T08:30:05+01:00" << "" << "Caf\u00e9 8700";
    // A run of control characters becomes a single space: the tab gives one, carriage return and
    // line feed together give one, and so do the two characters before the bracket. The printable
    // rest of the escape sequence stays.
    QTest::newRow("control characters") << 0 << "RIM\t8700\r\n(x)\x7f\x1b[31m" << "2026-12-26T08:30:05+00:00"
                                        << "RIM 8700 (x) [31m" << "RIM 8700 (x) [31m";
    // A JPEG segment stores its length in 16 bits, so 70,000 characters cannot fit. The model is
    // dropped whole, not cut short, while the time stays. A PNG text has room for all of it.
    QTest::newRow("a model too long for one APP1") << 0 << QString(70000, 'm') << "2026-12-26T08:30:05+00:00"
                                                   << "" << QString(70000, 'm');
}

void TestPng::metadataTexts()
{
    QFETCH(int, offset);
    QFETCH(QString, model);
    QFETCH(QString, time);
    QFETCH(QString, jpegModel);
    QFETCH(QString, pngModel);
    // A fixed offset in seconds, not a named zone, so the result depends neither on the machine's
    // zone nor on daylight saving.
    const ScreenshotMetadata metadata{QDateTime(QDate(2026, 12, 26), QTime(8, 30, 5), QTimeZone(offset)), model};
    const std::optional<RgbImage> screen = decodeBitmap(SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}}));
    QVERIFY(screen);
    const JpegEncoder::Result jpeg = JpegEncoder::encode(*screen, metadata.exifBlock());
    // A model that cannot be stored must not cost the picture: the encoding has to succeed in each
    // row.
    QVERIFY2(!jpeg.bytes.empty(), jpeg.error.c_str());
    const PngEncoder::Result png = PngEncoder::encode(pictureOf(*screen), metadata);
    QVERIFY2(!png.bytes.empty(), qPrintable(png.error));
    QTemporaryDir dir;
    const QString jpegPath = dir.filePath("shot.jpg"), pngPath = dir.filePath("shot.png");
    QVERIFY(writeFile(jpegPath, QByteArray(reinterpret_cast<const char *>(jpeg.bytes.data()), qsizetype(jpeg.bytes.size()))));
    QVERIFY(writeFile(pngPath, QByteArray(reinterpret_cast<const char *>(png.bytes.data()), qsizetype(png.bytes.size()))));

    const QMap<QString, QByteArray> tags = exifTags(readFile(jpegPath));
    // The reader reports trouble under the key error, so this check comes before the tags are
    // looked at and prints the reason.
    QVERIFY2(!tags.contains("error"), tags.value("error").constData());
    // Exif writes dates with colons and without an offset. The offset has a tag of its own, which
    // holds the last six characters of the ISO text, such as +08:00.
    QCOMPARE(tags.value("DateTimeOriginal"), QByteArray("2026:12:26 08:30:05"));
    QCOMPARE(tags.value("OffsetTimeOriginal"), time.right(6).toLatin1());
    // Exif 2.31 is the version that brought in the offset tags, so the block has to declare at
    // least that one.
    QCOMPARE(tags.value("ExifVersion"), QByteArray("0231"));
    // Presence is checked apart from the value: an empty Model tag would pass the next comparison,
    // but the tag must be absent.
    QCOMPARE(tags.contains("Model"), !jpegModel.isEmpty());
    QCOMPARE(tags.value("Model"), jpegModel.toLatin1());
    // Holds for the 70,000 characters too. The marker writer relies on a block that fits in one
    // segment.
    QVERIFY(metadata.exifBlock().size() <= ExifBlock::MaxBytes);
    // The PNG's texts, as Qt's own reader sees them too.
    const QImage decoded(pngPath);
    QCOMPARE(decoded.text("Creation Time"), time);
    // text() gives an empty string for a key that is not there, so the row without a model needs
    // no case of its own.
    QCOMPARE(decoded.text("Source"), pngModel);

    // And as an independent reader reads both files.
    QMap<QString, QString> expected{{"time", time}, {"software", ScreenshotMetadata::software()}};
    // The maps are compared whole, so a key may be present only when the file should have it; an
    // empty value would not do.
    if (!jpegModel.isEmpty())
        expected.insert("model", jpegModel);
    QString error;
    // An error on this first read means that no reader is available here. The test is then
    // skipped, but on CI it counts as a failure.
    const QMap<QString, QString> readJpeg = readBackMetadata(jpegPath, error);
    if (!error.isEmpty())
        SKIP_UNLESS_CI("no reader of the file's metadata");
    QCOMPARE(readJpeg, expected);
    // The two formats can differ in the model: for the Chinese one the JPEG has none and the PNG
    // has it. The entry is removed and then set again from the PNG's own column.
    expected.remove("model");
    if (!pngModel.isEmpty())
        expected.insert("model", pngModel);
    QCOMPARE(readBackMetadata(pngPath, error), expected);
}

// Creates a full application object and not just a test runner, because the windows, menus and
// clipboard used above need one.
QTEST_MAIN(TestPng)
#include "tst_png.moc"
