/*
 * Drives a screenshot from the simulated handheld's bitmap to the file on disk, both piece by
 * piece and through the main window. Bitmap cases feed bytes straight to the reader and check the
 * pixels or the kind of refusal, while encoder and saver cases call those classes directly. Window
 * cases share one shape: a TestHome, stored settings where needed, a ReportRecorder, then
 * TForm_Main; after captureAndWait they compare the files, the counter, the stored jishu, the
 * status line and the reports. Settings must be in place before the window or the capture that is
 * to see them.
 */
#include "tests/support/filemetadata.h"
#include "tests/support/testsupport.h"

#include "app/capturestatusline.h"
#include "app/directorylistbox.h"

#include "capture/image/bitmapreader.h"
#include "capture/image/jpegencoder.h"
#include "capture/saving/bitmaprefusal.h"
#include "capture/saving/filecommit.h"
#include "capture/saving/partowner.h"
#include "capture/saving/savefailure.h"
#include "capture/saving/screenshotsaver.h"
#include "common/kestrixerror.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <jpeglib.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Turns a refusal into an empty RgbImage, so callers see it as pixels.empty() or a size of 0 x 0.
// Where the reason for the refusal matters, use readBmp instead, which keeps it.
RgbImage decodeBmp(const QByteArray &bytes)
{
    return decodeBitmap(bytes).value_or(RgbImage{});
}

// Gives the reader's whole result, so a case can tell Invalid, Unsupported and TooLarge apart. The
// bytes are passed as pointer and length, without relying on a terminating zero.
BitmapReader::Result readBmp(const QByteArray &bytes)
{
    return BitmapReader::read(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

QByteArray fixture(const QString &name)
{
    return readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fixtures/") + name);
}

// Overwrites value.size() bytes from offset at and returns the changed copy; the caller's array
// stays as it was. Old and new parts have the same length, so later offsets in the file do not
// move and a case can name them by their place in the undamaged bitmap. A literal holding zero
// bytes needs QByteArray(text, length), since a plain one ends at its first zero.
QByteArray patched(QByteArray bytes, int at, const QByteArray &value)
{
    return bytes.replace(at, value.size(), value);
}

// Width, height and colour components of a JPEG file, read back through libjpeg.
struct JpegInfo
{
    // The starting values are ones no good screenshot has. A JpegInfo that was never filled in
    // therefore fails the size checks, and with progressive true it fails the baseline check as
    // well, instead of passing unnoticed.
    int width = 0, height = 0, components = 0;
    bool progressive = true;
};

// Reads no further than the header, which already gives size, components and whether the file is
// progressive. That the compressed data after it is whole is not shown by this.
JpegInfo jpegInfo(const QByteArray &bytes)
{
    JpegInfo info;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be set before jpeg_create_decompress, which may already report
    // through it. Both err and the bytes given to jpeg_mem_src are used by pointer, so they must
    // outlive cinfo.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    if (bytes.size() > 4 && jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
        info = {int(cinfo.image_width), int(cinfo.image_height), cinfo.num_components,
                bool(cinfo.progressive_mode)};
    }
    jpeg_destroy_decompress(&cinfo);
    return info;
}

// Writes the picture as binary PPM, a form cjpeg reads at any source depth. Each 0xFFRRGGBB pixel
// gives three bytes: 0xFF204080 becomes 20 40 80, the casts to char dropping the higher bits. Rows
// go out top first and without padding.
QByteArray toPpm(const RgbImage &image)
{
    QByteArray ppm = "P6\n" + QByteArray::number(image.width) + " " + QByteArray::number(image.height) + "\n255\n";
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.at(x, y);
            ppm.append(char(pixel >> 16)).append(char(pixel >> 8)).append(char(pixel));
        }
    return ppm;
}

// libjpeg's own encoder on the same input, or nothing when it is not installed.
QByteArray cjpeg(const QByteArray &input)
{
    // The tool's path comes from the environment, and an unset variable gives an empty result. The
    // caller checks the variable itself first, so that a missing tool is told apart from a run
    // that produced nothing.
    const QString tool = qEnvironmentVariable("KESTRIX_CJPEG");
    if (tool.isEmpty())
        return {};
    QProcess process;
    // These options have to agree with the encoder's own settings, because the results are
    // compared byte for byte. Another quality or another DCT method changes the coefficients and
    // with them nearly the whole file.
    process.start(tool, {"-quality", "90", "-dct", "float", "-baseline"});
    process.write(input);
    // cjpeg reads its picture from standard input; closing the channel tells it the input has
    // ended. Without that it could wait for more until the 30 seconds are over.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

} // namespace

// QtTest runs the private slots in the order declared here, not in the order of their definitions
// below. A slot ending in _data is not a test: it is called before the slot of the same name and
// supplies its rows. Objects are built inside each slot, so no state passes from one case to the
// next through members.
class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    void unsavedScreenSavedInAnotherFolder_data();
    void unsavedScreenSavedInAnotherFolder();
    void firstCaptureAfterFirstRun();
    void numberingFollowsTheCounter();
    void nameFieldNamesTheFile_data();
    void nameFieldNamesTheFile();
    void largeBitmapSavedWholePreviewScaled();
    void everyBitmapKind_data();
    void everyBitmapKind();
    void rleSkippedPixels_data();
    void rleSkippedPixels();
    void invalidBitmaps_data();
    void invalidBitmaps();
    void unsupportedBitmapKinds_data();
    void unsupportedBitmapKinds();
    void damagedPixelData_data();
    void damagedPixelData();
    void screenTooLarge_data();
    void screenTooLarge();
    void refusedBitmapThroughTheWindow_data();
    void refusedBitmapThroughTheWindow();
    void fuzzRegressions();
    void saveFailures_data();
    void saveFailures();
    void unwritableTarget();
    void unwritableSettingsLoseNoScreenshot();
    void existingFilesAreNeverReplaced();
    void noReplaceRename();
    void leftoverPartFiles_data();
    void leftoverPartFiles();
    void counterAtItsLargest();
    void targetPath_data();
    void targetPath();
    void encoderMatchesCjpeg_data();
    void encoderMatchesCjpeg();
    void permissionsFollowTheUmask_data();
    void permissionsFollowTheUmask();
};

// The plain case with nothing stored: the first number is 1, and file, label, stored jishu and the
// window's counter must agree on it. 480 x 360 is the simulated handheld's screen when no size is
// set. The last checks see that the button is usable again and no work folder is left.
void TestSaving::firstCaptureAfterFirstRun()
{
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    // Comes right after the capture so that a failure shows the report's own words, which say more
    // than the missing file that the next check would complain about.
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    const QString saved = home.path() + "/kxshot1.jpg";
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(saved));
    QCOMPARE(home.configValue("jishu"), QString("1"));
    QCOMPARE(form.counter(), 1);
    const JpegInfo info = jpegInfo(readFile(saved));
    QCOMPARE(info.width, 480);
    QCOMPARE(info.height, 360);
    QCOMPARE(info.components, 3);
    QVERIFY(!info.progressive);
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

// The stored number is the last one used, not the next: with jishu=7 the two captures become 8 and
// 9, and 9 is stored afterwards.
void TestSaving::numberingFollowsTheCounter()
{
    TestHome home;
    home.writeConfig("[General]\njishu=7\n");
    ReportRecorder reports;
    TForm_Main form;
    for (int i = 0; i < 2; ++i)
        QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot8.jpg", "kxshot9.jpg"}));
    QCOMPARE(home.configValue("jishu"), QString("9"));
    // Two captures never hold the same picture: the clock on the screen moves.
    QVERIFY(readFile(home.path() + "/kxshot8.jpg") != readFile(home.path() + "/kxshot9.jpg"));

    // A stored number below 0 is no screenshot's: told at the start, and numbering starts at 1.
    home.writeConfig("[General]\njishu=-3\n");
    // A second window is needed because the stored number is looked at while the window is being
    // built: the report is already there before any capture. The -3 is then treated as nothing
    // used yet, so the next file is number 1 although 8 and 9 lie in the same folder.
    TForm_Main again;
    QCOMPARE(reports.all().size(), 1);
    QVERIFY(captureAndWait(again));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot8.jpg", "kxshot9.jpg"}));
    QCOMPARE(home.configValue("jishu"), QString("1"));
}

void TestSaving::nameFieldNamesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("edited") << "x" << "x1.jpg";
    QTest::newRow("empty") << "" << "1.jpg";
    QTest::newRow("chinese with blank") << "屏幕 图" << "屏幕 图1.jpg";
}

void TestSaving::nameFieldNamesTheFile()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    TestHome home;
    home.writeConfig("[General]\njishu=4\n");
    ReportRecorder reports;
    TForm_Main form;
    form.EditSnapName->setText(name);
    QCOMPARE(form.counter(), 0);
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(filesIn(home.path()), QStringList{file});
}

// Separates what is saved from what is shown. The JPEG and picture() keep 640 x 480, while the
// pixmap is fitted into the 240 x 160 box. The tighter ratio is the height's, 160/480 = 1/3, so
// the width becomes 640/3, which is 213 in whole pixels.
void TestSaving::largeBitmapSavedWholePreviewScaled()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "640"}, {"KXSIM_HEIGHT", "480"}, {"KXSIM_BPP", "24"}});
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    const JpegInfo info = jpegInfo(readFile(home.path() + "/kxshot1.jpg"));
    QCOMPARE(QSize(info.width, info.height), QSize(640, 480));

    // The preview shows the whole picture scaled into its box, from the top-left corner,
    // and keeps the picture itself at its natural size.
    QCOMPARE(form.Image1->pixmap().size(), QSize(213, 160));
    QCOMPARE(form.Image1->size(), QSize(240, 160));
    const QImage shown = form.Image1->grab().toImage();
    const QImage scaled = form.Image1->pixmap().toImage();
    // (212, 159) is the last pixel of the 213 x 160 pixmap. Grabbing the widget and finding the
    // pixmap's pixels at the same coordinates shows that it is drawn from the top-left corner;
    // centred in 240 columns it would be moved by about 13.
    for (const QPoint p : {QPoint(0, 0), QPoint(212, 159), QPoint(120, 5), QPoint(5, 150)})
        QCOMPARE(shown.pixelColor(p), scaled.pixelColor(p));
    const QImage source = form.Image1->picture();
    QCOMPARE(source.size(), QSize(640, 480));
    // In the bitmap's own colours, by Qt's reader (the clock may tick between the two runs).
    const QImage bitmap = QImage::fromData(SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "640"}, {"KXSIM_HEIGHT", "480"},
                                                                      {"KXSIM_BPP", "24"}}), "BMP")
                              .convertToFormat(QImage::Format_RGB32);
    const QImage preview = source.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differ += bitmap.pixel(x, y) != preview.pixel(x, y);
    // Allows fewer than 6144 differing pixels, one in fifty of 307200. That leaves room for the
    // changing digits of the clock but not for swapped channels or a picture upside down.
    QVERIFY2(differ < 640 * 480 / 50, qPrintable(QString::number(differ)));
}

// Each row sets depth, row order, compression and header size kind. The tolerance is 8 for the
// 16-bit rows because 5 bits can be widened in more than one way: 31 becomes 248 by shifting alone
// and 255 by repeating the top bits, a difference of 7. Other depths carry exact colours and allow
// none.
void TestSaving::everyBitmapKind_data()
{
    QTest::addColumn<QByteArray>("bpp");
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QByteArray>("compression");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("tolerance"); // against Qt's own reader, which scales 5-bit channels differently

    QTest::newRow("32 bottom-up (field default)") << QByteArray("32") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("32 top-down") << QByteArray("32") << QByteArray("topdown") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("32 bit fields v5") << QByteArray("32") << QByteArray("bottomup") << QByteArray("bitfields") << QByteArray("v5") << 0;
    QTest::newRow("24 bottom-up") << QByteArray("24") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("24 top-down") << QByteArray("24") << QByteArray("topdown") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("24 OS/2 core") << QByteArray("24") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("core") << 0;
    QTest::newRow("16 555") << QByteArray("16") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 8;
    QTest::newRow("16 565 bit fields top-down") << QByteArray("16") << QByteArray("topdown") << QByteArray("bitfields") << QByteArray("info") << 8;
    QTest::newRow("8 palette") << QByteArray("8") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("8 palette top-down") << QByteArray("8") << QByteArray("topdown") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("8 RLE") << QByteArray("8") << QByteArray("bottomup") << QByteArray("rle") << QByteArray("info") << 0;
    QTest::newRow("4 palette") << QByteArray("4") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("4 RLE") << QByteArray("4") << QByteArray("bottomup") << QByteArray("rle") << QByteArray("info") << 0;
    QTest::newRow("1 palette") << QByteArray("1") << QByteArray("bottomup") << QByteArray("rgb") << QByteArray("info") << 0;
    QTest::newRow("1 top-down") << QByteArray("1") << QByteArray("topdown") << QByteArray("rgb") << QByteArray("info") << 0;
}

// Checks each kind twice: decoded directly against a second source, then captured through the
// window to a JPEG of the same size. The second source is Qt's reader where it can read the file,
// otherwise another bitmap of the same simulated screen.
void TestSaving::everyBitmapKind()
{
    QFETCH(QByteArray, bpp);
    QFETCH(QByteArray, order);
    QFETCH(QByteArray, compression);
    QFETCH(QByteArray, header);
    QFETCH(int, tolerance);

    // An odd width exercises the row padding of every depth.
    const std::initializer_list<std::pair<const char *, QByteArray>> settings{
        {"KXSIM_BPP", bpp}, {"KXSIM_ORDER", order}, {"KXSIM_COMPRESSION", compression},
        {"KXSIM_HEADER", header}, {"KXSIM_WIDTH", "203"}, {"KXSIM_HEIGHT", "97"}};
    // Rows of a bitmap are filled up to a multiple of four bytes. At 203 pixels, 24 bits need 609
    // bytes and take 612, 8 bits need 203 and take 204, and 1 bit needs 26 and takes 28. A reader
    // that forgot the filling would slant the picture from the second row on.
    const QByteArray bmp = SimulatedHandheld::bitmap(settings);
    QVERIFY(!bmp.isEmpty());
    const RgbImage ours = decodeBmp(bmp);
    QCOMPARE(QSize(ours.width, ours.height), QSize(203, 97));

    // Qt's reader is an independent one; RLE4 and the core header it does not read.
    const QImage reference = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
    if (!reference.isNull()) {
        QCOMPARE(reference.size(), QSize(203, 97));
        for (int y = 0; y < 97; ++y)
            for (int x = 0; x < 203; ++x) {
                const std::uint32_t got = ours.at(x, y), want = reinterpret_cast<const QRgb *>(reference.constScanLine(y))[x];
                // The reader must fill the top byte with FF itself. Qt's Format_RGB32 does the
                // same, but the comparison below looks at the three colour channels alone and
                // would not notice.
                QCOMPARE(got >> 24, 0xFFu);
                for (int shift : {16, 8, 0}) {
                    // Both channels become int before the subtraction. Left unsigned, 0x10 - 0x20
                    // would wrap to a huge number and the absolute value would be meaningless.
                    const int diff = std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF));
                    if (diff > tolerance)
                        QFAIL(qPrintable(QString("pixel %1,%2 differs by %3").arg(x).arg(y).arg(diff)));
                }
            }
    } else {
        // Without this check, a bitmap that Qt unexpectedly refuses would slip into the weaker
        // comparison below. The rows with run-length compression or the core header are the ones
        // that may come here.
        QVERIFY(compression == "rle" || header == "core");
        // The 24-bit picture of the same screen, quantised as the depth was.
        const RgbImage full = decodeBmp(SimulatedHandheld::bitmap(
            {{"KXSIM_BPP", bpp}, {"KXSIM_WIDTH", "203"}, {"KXSIM_HEIGHT", "97"}}));
        // Counts the pixels that differ: the lambda gives 1.0 for an unequal pair and std::plus
        // adds them up. The limit of 2 per cent of 203 x 97 = 19691 pixels lets at most 393
        // differ. Equal sizes are needed here, since inner_product takes its length from the first
        // range alone.
        const double mismatch = std::inner_product(ours.pixels.begin(), ours.pixels.end(), full.pixels.begin(), 0.0,
                                                   std::plus<>(), [](int a, int b) { return a != b ? 1.0 : 0.0; });
        // The clock may tick between the two runs; everything else is the same.
        QVERIFY2(mismatch < 0.02 * double(ours.pixels.size()), qPrintable(QString::number(mismatch)));
    }

    // Through the window, the same kind ends as a whole JPEG.
    TestHome home;
    // The same list is used a second time. Its strings live as long as the named initializer_list,
    // which is to the end of this function; a list returned from a function or built in an inner
    // block would not last like that.
    SimulatedHandheld sim(settings);
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    const JpegInfo info = jpegInfo(readFile(home.path() + "/kxshot1.jpg"));
    QCOMPARE(QSize(info.width, info.height), QSize(203, 97));
}

void TestSaving::rleSkippedPixels_data()
{
    QTest::addColumn<QString>("file");
    // Both files: 6 x 4, bottom-up, palette 0 #204080, 1 #FF0000, 2 #FFFFFF, 3 #00C000.
    // Bottom row: a run of two 1s, end of line. Next: 2 3 1 as they are, a delta two to
    // the right, one 2, end of line. Next: one 3, a delta one row up, two 2s, end of bitmap.
    QTest::newRow("RLE8") << "rle8-skipped-pixels.bmp";
    QTest::newRow("RLE4") << "rle4-skipped-pixels.bmp";
}

// Compares every pixel with a hand-made table, so the expected result does not depend on another
// decoder. It is the pixels the codes jump over that matter: they must take palette entry 0, which
// in these files is blue and so cannot be mistaken for memory left at zero.
void TestSaving::rleSkippedPixels()
{
    QFETCH(QString, file);
    const auto image = decodeBitmap(readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fixtures/") + file));
    QVERIFY(image);
    QCOMPARE(QSize(image->width, image->height), QSize(6, 4));
    const std::array<std::array<std::uint8_t, 3>, 4> palette{{{0x20, 0x40, 0x80}, {0xFF, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0xC0, 0}}};
    // Palette indices, top row first; the skipped pixels are entry 0, not black.
    const char *const rows[] = {"022000", "300000", "231002", "110000"};
    // Followed through the codes, bottom row first: two 1s give 110000; 2 3 1, two skipped and a 2
    // give 231002. The next row paints one 3 and stands at column 1; the delta goes up a row but
    // keeps that column, so the two 2s land in columns 1 and 2. That leaves 300000 behind and
    // makes the top row 022000.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const auto &want = palette[std::size_t(rows[y][x] - '0')];
            const std::uint32_t got = image->row(y)[x];
            QVERIFY2(got == RgbImage::pixel(want[0], want[1], want[2]),
                     qPrintable(QString("pixel %1,%2 is #%3").arg(x).arg(y).arg(got, 8, 16, QChar('0'))));
        }
}

// Most rows change one header field of a good 16 x 8 bitmap. The offsets are those of the BMP
// format: 10 is where the pixels start, 14 the header's size, 18 and 22 width and height, 28 the
// depth. Numbers are little-endian, so 01 20 00 00 is 0x2001 = 8193.
void TestSaving::invalidBitmaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "16"}, {"KXSIM_HEIGHT", "8"}, {"KXSIM_BPP", "24"}});
    // Makes sure the starting bitmap is readable. If it were not, each row derived from it would
    // be refused for that reason and the changed field would prove nothing.
    QVERIFY(!decodeBmp(good).pixels.empty());
    auto patched = [&](int at, QByteArray value) { QByteArray b = good; b.replace(at, value.size(), value); return b; };

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("BM this is not a bitmap, the transfer broke off");
    QTest::newRow("truncated pixels") << good.left(good.size() - 1);
    QTest::newRow("truncated header") << good.left(30);
    QTest::newRow("no signature") << patched(0, "XX");
    QTest::newRow("zero width") << patched(18, QByteArray("\0\0\0\0", 4));
    QTest::newRow("absurd size") << patched(18, QByteArray("\xff\xff\0\0\xff\xff\0\0", 8));
    // 8193 x 8193 is 67125249 pixels, but the file still holds the data of 16 x 8. The expected
    // refusal is therefore Invalid: TooLarge is for a file that really brings its pixels.
    QTest::newRow("more than 64 megapixels") << patched(18, QByteArray("\x01\x20\0\0\x01\x20\0\0", 8));
    QTest::newRow("depth 7") << patched(28, QByteArray("\x07\0", 2));
    QTest::newRow("offset past the end") << patched(10, QByteArray("\xff\xff\xff\x0f", 4));
    QTest::newRow("unknown header size") << patched(14, QByteArray("\x20\0\0\0", 4));
}

void TestSaving::invalidBitmaps()
{
    QFETCH(QByteArray, bytes);
    const BitmapReader::Result result = readBmp(bytes);
    QVERIFY(!result.image);
    // A header that claims a huge screen without the data for it is damage, not a large screen.
    QCOMPARE(result.refusal, BitmapReader::Refusal::Invalid);
}

// Tells apart kinds that exist but are not read from values that mean nothing. Offset 28 is the
// depth and 30 the compression. The meaning of a compression number depends on the header: 3 is
// bit fields in a Windows header, which 24-bit pixels cannot have, but Huffman 1D in the 64-byte
// OS/2 header; 4 is JPEG in the one and RLE24 in the other.
void TestSaving::unsupportedBitmapKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("unsupported"); // else damaged
    const QByteArray good = SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "16"}, {"KXSIM_HEIGHT", "8"}, {"KXSIM_BPP", "24"}});
    // Takes several changes at once, since an OS/2 kind shows itself by header size, depth and
    // compression together. Each call starts again from the good bitmap, so rows do not build on
    // one another.
    auto patched = [&](std::initializer_list<std::pair<int, QByteArray>> changes) {
        QByteArray b = good;
        for (const auto &[at, value] : changes)
            b.replace(at, value.size(), value);
        return b;
    };
    const QByteArray os2Header("\x40\0\0\0", 4); // OS/2's 64-byte version 2 header
    QTest::newRow("2 bits a pixel") << patched({{28, QByteArray("\x02\0", 2)}}) << true;
    QTest::newRow("64 bits a pixel") << patched({{28, QByteArray("\x40\0", 2)}}) << true;
    QTest::newRow("JPEG inside") << patched({{30, QByteArray("\x04\0\0\0", 4)}}) << true;
    QTest::newRow("PNG inside") << patched({{30, QByteArray("\x05\0\0\0", 4)}}) << true;
    QTest::newRow("CMYK") << patched({{30, QByteArray("\x0b\0\0\0", 4)}}) << true;
    QTest::newRow("OS/2 Huffman 1D") << patched({{14, os2Header}, {28, QByteArray("\x01\0", 2)}, {30, QByteArray("\x03\0\0\0", 4)}}) << true;
    QTest::newRow("OS/2 RLE24") << patched({{14, os2Header}, {30, QByteArray("\x04\0\0\0", 4)}}) << true;
    // Kinds that do not exist are damage.
    QTest::newRow("bit fields on 24 bits") << patched({{30, QByteArray("\x03\0\0\0", 4)}}) << false;
    QTest::newRow("compression 9") << patched({{30, QByteArray("\x09\0\0\0", 4)}}) << false;
    QTest::newRow("depth 3") << patched({{28, QByteArray("\x03\0", 2)}}) << false;
}

// Checks the same bytes on two levels: the reader must give the right refusal, and
// BitmapRefusal::decode must turn it into an exception whose message ends in the matching
// sentence.
void TestSaving::unsupportedBitmapKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, unsupported);
    const BitmapReader::Result result = readBmp(bytes);
    QVERIFY(!result.image);
    QCOMPARE(result.refusal, unsupported ? BitmapReader::Refusal::Unsupported : BitmapReader::Refusal::Invalid);
    try {
        BitmapRefusal::decode(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        // Reached when decode throws nothing. Without it a bitmap that was accepted would leave
        // the try block quietly and the case would pass.
        QFAIL("decoded");
    } catch (const KestrixError &error) {
        QVERIFY2(error.message().endsWith(unsupported ? "This kind of bitmap is not supported" : "Bitmap image is not valid"),
                 qPrintable(error.message()));
    }
}

// The damage here lies in the pixel data or the palette, under a header that is otherwise in
// order. Rows with accepted true mark the border of what is tolerated: codes that paint nothing
// outside the 6 x 4 picture and use no index past the four palette entries. A non-empty third
// column also asks for the very pixels of that bitmap.
void TestSaving::damagedPixelData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted"); // else refused as invalid
    QTest::addColumn<QByteArray>("same"); // accepted: the bitmap it must decode exactly like

    // The fixtures' codes (rleSkippedPixels_data describes them), from byte 0x46. RLE8:
    // 02 01 | 00 00 | 00 03 02 03 01 00 | 00 02 02 00 | 01 02 | 00 00 | 01 03 | 00 02 00 01 | 02 02 | 00 01
    const QByteArray rle8 = fixture("rle8-skipped-pixels.bmp");
    QTest::newRow("RLE8 as it is") << rle8 << true << rle8;
    // Byte 0x46 is the length of the first run. At 7 it passes the six columns and is refused; at
    // 6 it ends exactly at the edge, which the next row accepts.
    QTest::newRow("RLE8 run past the edge") << patched(rle8, 0x46, "\x07") << false << QByteArray();
    QTest::newRow("RLE8 run to the edge") << patched(rle8, 0x46, "\x06") << true << QByteArray();
    // Byte 0x52 is the delta's step to the right, taken from column 3. A step of 4 leads to column
    // 7, outside the row. A step of 3 leads to column 6, just behind the last pixel, and there it
    // is the run that follows that has no place to paint.
    QTest::newRow("RLE8 delta past the edge") << patched(rle8, 0x52, "\x04") << false << QByteArray();
    QTest::newRow("RLE8 run after a delta to the edge") << patched(rle8, 0x52, "\x03") << false << QByteArray();
    // Byte 0x5d is the delta's step upwards. It is taken in the third of four rows, so 1 reaches
    // the last row and 2 leaves the picture.
    QTest::newRow("RLE8 delta past the last row") << patched(rle8, 0x5d, "\x02") << false << QByteArray();
    // A delta four to the right before the second row's absolute run of three.
    QByteArray shifted = patched(rle8, 0x22, "\x22");
    // The delta goes in before the absolute run at 0x4a and moves it to column 4, where its three
    // pixels would need columns 4 to 6 of a row that ends at 5. As the data grows by four bytes,
    // the size field at 0x22 is changed along with it.
    shifted.insert(0x4a, QByteArray("\0\x02\x04\0", 4));
    QTest::newRow("RLE8 absolute run past the edge") << shifted << false << QByteArray();
    // The palette has entries 0 to 3, so index 4 is the first one without a colour. The row after
    // it does the same inside an absolute run, whose indices are read one by one and not from a
    // run code.
    QTest::newRow("RLE8 run index past the palette") << patched(rle8, 0x5f, "\x04") << false << QByteArray();
    QTest::newRow("RLE8 absolute index past the palette") << patched(rle8, 0x4d, "\x07") << false << QByteArray();
    // After the last row: a run paints past the end; a stream cut before its end-of-bitmap
    // has painted everything it has.
    // The delta of the third row made two ends of line: the last row is done. The header's
    // data size 0: to the end of the file.
    const QByteArray afterEnd = patched(rle8.left(0x5a), 0x22, QByteArray(4, '\0')) + QByteArray(4, '\0');
    // At this point all four rows are ended. A run of one pixel would belong to a fifth row and is
    // refused, whereas the next two rows add nothing to paint and are accepted.
    QTest::newRow("RLE8 run after the last row") << afterEnd + QByteArray("\x01\x02\0\x01", 4) << false << QByteArray();
    QTest::newRow("RLE8 ends of line after the last row") << afterEnd + QByteArray("\0\0\0\x01", 4) << true << QByteArray();
    QTest::newRow("RLE8 no end of bitmap after the last row") << afterEnd << true << QByteArray();

    // RLE4: 02 11 | 00 00 | 00 03 23 10 | 00 02 02 00 | 01 20 | 00 00 | 01 30 | 00 02 00 01 | 02 22 | 00 01
    const QByteArray rle4 = fixture("rle4-skipped-pixels.bmp");
    QTest::newRow("RLE4 run past the edge") << patched(rle4, 0x46, "\x07") << false << QByteArray();
    // An RLE4 run alternates between the two halves of its byte, so both need checking. In 02 25
    // the first pixel takes index 2, which exists, and the second takes 5, which does not.
    QTest::newRow("RLE4 run's second index past the palette") << patched(rle4, 0x5d, "\x25") << false << QByteArray();
    QTest::newRow("RLE4 absolute index past the palette") << patched(rle4, 0x4c, "\x29") << false << QByteArray();
    // A run of one pixel uses the upper half of its byte alone: 01 2F paints a 2 and never looks
    // up the F. In the next row an absolute run of three takes 2, 3 and 1 from 23 1F and leaves
    // the last half unread. Refusing these would reject pictures whose pixels are all in order.
    QTest::newRow("RLE4 unused half of a one-pixel run") << patched(rle4, 0x53, "\x2f") << true << rle4;
    QTest::newRow("RLE4 unused half of an absolute run") << patched(rle4, 0x4d, "\x1f") << true << rle4;

    // Uncompressed: the header says the palette is shorter than the pixels need. A header
    // field that changes no pixel stays lenient: more colours than the depth can index.
    for (const char *bpp : {"1", "4", "8"}) {
        const QByteArray good = SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_WIDTH", "37"}, {"KXSIM_HEIGHT", "23"}});
        QTest::newRow(qPrintable(QString("%1 bits, index past the palette").arg(bpp)))
            << SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_WIDTH", "37"}, {"KXSIM_HEIGHT", "23"},
                                          {"KXSIM_DAMAGE", "palette-index"}})
            << false << QByteArray();
        // Offset 46 is the header's number of palette colours, here set to 0x1000 = 4096, more
        // than even 8-bit pixels can name.
        QTest::newRow(qPrintable(QString("%1 bits, palette count past the depth").arg(bpp)))
            << patched(good, 46, QByteArray("\x00\x10\0\0", 4)) << true << QByteArray();
    }
    // The same kinds of damage made by the simulated handheld instead of by hand, in a larger
    // picture and at both depths that have run-length coding.
    for (const char *damage : {"run-past-edge", "delta-past-end", "palette-index"})
        for (const char *bpp : {"4", "8"})
            QTest::newRow(qPrintable(QString("simulated handheld, RLE%1 %2").arg(bpp, damage)))
                << SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_COMPRESSION", "rle"}, {"KXSIM_WIDTH", "37"},
                                              {"KXSIM_HEIGHT", "23"}, {"KXSIM_DAMAGE", damage}})
                << false << QByteArray();
}

// Checks the refusal and the presence of an image separately, since a result with both or with
// neither would mislead its callers. When no bitmap to compare with is given, being accepted is
// enough.
void TestSaving::damagedPixelData()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, same);
    QVERIFY(!bytes.isEmpty());
    const BitmapReader::Result result = readBmp(bytes);
    QCOMPARE(result.refusal, accepted ? BitmapReader::Refusal::None : BitmapReader::Refusal::Invalid);
    QCOMPARE(bool(result.image), accepted);
    if (accepted && !same.isEmpty()) {
        const RgbImage want = decodeBmp(same);
        QCOMPARE(QSize(result.image->width, result.image->height), QSize(want.width, want.height));
        // This form of std::equal takes its length from the first range, so the sizes have to be
        // compared beforehand.
        QVERIFY(std::equal(want.pixels.begin(), want.pixels.end(), result.image->pixels.begin()));
    }
}

// Each row passes one limit by as little as possible. 65501 is one more than the 65500 pixels
// libjpeg allows for a side; 8001 x 8000 is 64008000 pixels with both sides well inside that
// limit.
void TestSaving::screenTooLarge_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("compression");
    QTest::newRow("wider than a JPEG") << 65501 << 1 << QByteArray("rgb");
    QTest::newRow("taller than a JPEG") << 1 << 65501 << QByteArray("rgb");
    QTest::newRow("more than 64 megapixels") << 8001 << 8000 << QByteArray("rgb");
    QTest::newRow("RLE, wider than a JPEG") << 65501 << 2 << QByteArray("rle");
}

void TestSaving::screenTooLarge()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, compression);
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    // One bit a pixel keeps the files small: 8001 pixels take 1004 bytes a row, about 8 MB in all,
    // where 24 bits would need some 192 MB. Run-length coding exists for 4 and 8 bits alone, hence
    // the 4.
    const QByteArray bpp = compression == "rle" ? "4" : "1";
    const QByteArray bmp = SimulatedHandheld::bitmap(
        {{"KXSIM_WIDTH", w}, {"KXSIM_HEIGHT", h}, {"KXSIM_BPP", bpp}, {"KXSIM_COMPRESSION", compression}});
    QVERIFY(!bmp.isEmpty());
    const BitmapReader::Result result = readBmp(bmp);
    QVERIFY(!result.image);
    QCOMPARE(result.refusal, BitmapReader::Refusal::TooLarge);
    // The size must come back although there is no image, because the message is made from it.
    QCOMPARE(result.width, width);
    QCOMPARE(result.height, height);
    // The message gives the size and the limit that it passes.
    const QString text = BitmapRefusal::tooLargeText(width, height);
    QVERIFY2(text.contains(QString::number(width)) && text.contains(QString::number(height)), qPrintable(text));
    QVERIFY2(text.contains(width > 65500 || height > 65500 ? "65500" : "6400 万"), qPrintable(text));
    QVERIFY(text.startsWith("截图没有保存：屏幕太大"));
    // The same file cut short is damage.
    QCOMPARE(readBmp(bmp.left(bmp.size() - 4)).refusal, BitmapReader::Refusal::Invalid);
}

// The expected reports are built with the same functions that the program uses for its wording, so
// a changed sentence needs no change here. With no height given, the too large screen has the
// default 360 rows, which is the number its report must carry.
void TestSaving::refusedBitmapThroughTheWindow_data()
{
    // Empty settings: the simulated handheld's defaults.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("bpp");
    QTest::addColumn<QByteArray>("compression");
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QString>("report");
    const QString invalid = Reports::withFullStop(BitmapRefusal::invalidText());
    QTest::newRow("not a bitmap") << QByteArray("invalid") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << invalid;
    QTest::newRow("RLE run past the edge") << QByteArray() << QByteArray("8") << QByteArray("rle")
                                           << QByteArray("run-past-edge") << QByteArray() << invalid;
    QTest::newRow("RLE delta past the end") << QByteArray() << QByteArray("4") << QByteArray("rle")
                                            << QByteArray("delta-past-end") << QByteArray() << invalid;
    QTest::newRow("index past the palette") << QByteArray() << QByteArray("8") << QByteArray()
                                            << QByteArray("palette-index") << QByteArray() << invalid;
    QTest::newRow("too large") << QByteArray() << QByteArray("1") << QByteArray() << QByteArray() << QByteArray("65501")
                               << Reports::withFullStop(BitmapRefusal::tooLargeText(65501, 360));
}

// A refused bitmap must leave everything as the good capture before it made it: preview, file,
// counter and stored number. The stored 7 makes the good one number 8, and it is still 8 after the
// refusal. That differs from a failed save, which does use up its number.
void TestSaving::refusedBitmapThroughTheWindow()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, bpp);
    QFETCH(QByteArray, compression);
    QFETCH(QByteArray, damage);
    QFETCH(QByteArray, width);
    QFETCH(QString, report);
    TestHome home;
    home.writeConfig("[General]\njishu=7\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form)); // a good one first, for the preview
    const QImage before = form.Image1->picture();
    {
        SimulatedHandheld sim({{"KXSIM_MODE", mode}, {"KXSIM_BPP", bpp}, {"KXSIM_COMPRESSION", compression},
                               {"KXSIM_DAMAGE", damage}, {"KXSIM_WIDTH", width}});
        // captureAndWait returns true here too: it tells that the capture came to its end, not
        // that a file was saved. The reports checked below are what show the refusal.
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, report);
    QCOMPARE(form.Image1->picture(), before);
    QCOMPARE(form.counter(), 8);
    QCOMPARE(home.configValue("jishu"), QString("8"));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot8.jpg"});
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestSaving::fuzzRegressions()
{
    // Inputs the fuzzer once broke: each is refused, or decodes and encodes.
    const QDir dir(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fuzz/regressions"));
    const QStringList inputs = dir.entryList(QDir::Files);
    // An empty or missing folder would make the loop below do nothing and the case pass, so there
    // has to be at least one input.
    QVERIFY(!inputs.isEmpty());
    for (const QString &name : inputs) {
        const auto image = decodeBitmap(readFile(dir.filePath(name)));
        if (image)
            QVERIFY2(!JpegEncoder::encode(*image).bytes.empty(), qPrintable(name));
    }
    // The widest picture a JPEG holds is still read; one pixel more is not.
    QByteArray wide = SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "65500"}, {"KXSIM_HEIGHT", "1"}, {"KXSIM_BPP", "1"}});
    QVERIFY(!decodeBmp(wide).pixels.empty());
    QVERIFY(!JpegEncoder::encode(decodeBmp(wide)).bytes.empty());
    // 65500 is 0xFFDC and 65501 is 0xFFDD, stored low byte first. At one bit a pixel both widths
    // need 8188 bytes a row, so the changed file still holds all its pixels. That is why the
    // answer must be TooLarge and not Invalid.
    wide[18] = char(0xDD); // width 65501
    wide[19] = char(0xFF);
    QVERIFY(decodeBmp(wide).pixels.empty());
    QCOMPARE(readBmp(wide).refusal, BitmapReader::Refusal::TooLarge);
}

// The saver adds the number and the ending to the name, here 1 and .jpg, so five characters have
// to be counted in. Many rows expect different results by platform: a cause on Windows, and -1,
// saved, elsewhere.
void TestSaving::saveFailures_data()
{
    using Cause = SaveFailure::Cause;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder"); // "gone": removed before the save; "file": a file in its place; "deep": a long path; "readonly"
    QTest::addColumn<int>("cause");      // -1: saved
    QTest::addColumn<QString>("detail"); // what the message must name

#ifdef Q_OS_WIN
    const bool windows = true;
    const QString unit = "个字符";
#else
    const bool windows = false;
    const QString unit = "字节";
#endif
    QTest::newRow("folder removed") << "kxshot" << "gone" << int(Cause::FolderGone) << "";
    QTest::newRow("a file in the folder's place") << "kxshot" << "file" << int(Cause::NotAFolder) << "不是文件夹";
    QTest::newRow("folder without write permission") << "kxshot" << "readonly" << int(Cause::NoPermission) << "";
    QTest::newRow("a slash") << "../escape" << "" << int(Cause::BadCharacter) << "字符“/”";
    // The zero is joined on as a QChar because a string literal would end at it, leaving just "a"
    // as the name.
    QTest::newRow("a zero character") << QString("a") + QChar(0) + "b" << "" << int(Cause::BadCharacter) << "控制字符 U+0000";
    for (const char c : {'\\', ':', '*', '?', '"', '<', '>', '|'})
        QTest::newRow(qPrintable(QString("character %1").arg(c)))
            << QString("a%1b").arg(c) << "" << (windows ? int(Cause::BadCharacter) : -1)
            << (windows ? QString("字符“%1”").arg(c) : QString());
    QTest::newRow("a tab") << "a\tb" << "" << (windows ? int(Cause::BadCharacter) : -1)
                           << (windows ? QString("控制字符 U+0009") : QString());
    // The number completes the device's name.
    QTest::newRow("device COM1") << "COM" << "" << (windows ? int(Cause::ReservedName) : -1) << (windows ? "“COM1”" : "");
    // Whether a name is a device's is decided by the part before the first dot, here nul of
    // nul.screen1.jpg. The number does no harm to the match because it comes after the dot; in the
    // next row it turns CON into CON1, which is no device.
    QTest::newRow("device nul") << "nul.screen" << "" << (windows ? int(Cause::ReservedName) : -1) << (windows ? "“nul”" : "");
    QTest::newRow("not a device: CON1") << "CON" << "" << -1 << "";
    // A Windows path holds no name at that limit: the path's own limit comes first.
    QTest::newRow("name at the limit") << QString(250, 'a') << "" << (windows ? int(Cause::TooLong) : -1)
                                       << (windows ? QString("保存的路径有") : QString());
    // 251 + 5 = 256, one over the limit, while 250 in the row before gives exactly 255. In the
    // Chinese row below, 84 x 3 = 252 bytes and the five others make 257, though the name has just
    // 89 characters.
    QTest::newRow("name too long") << QString(251, 'a') << "" << int(Cause::TooLong)
                                   << QString("文件名有 256 %1，最多只能有 255 %1").arg(unit);
    // 84 characters of three bytes each. (Not under Wine: it keeps the files on a Linux file
    // system, whose names hold 255 bytes, not Windows's 255 characters.)
    if (!windows)
        QTest::newRow("Chinese name over 255 bytes") << QString(84, QChar(0x56FE)) << "" << int(Cause::TooLong)
                                                     << QString("文件名有 257 字节");
    QTest::newRow("path too long") << QString(windows ? 40 : 200, 'a') << "deep" << int(Cause::TooLong) << "保存的路径有";
}

// Calls the saver directly, first bringing the folder into the state that the row names. Either
// the file is there with its exact bytes, or the SaveFailure has the expected cause and its texts
// are checked part by part. Any other exception is left to end the case as failed.
void TestSaving::saveFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(int, cause);
    QFETCH(QString, detail);

    TestHome home;
    QString where = home.makeSaveFolder("pics");
    if (folder == "gone") {
        QVERIFY(QDir(where).removeRecursively());
    } else if (folder == "file") {
        QVERIFY(QDir(where).removeRecursively());
        QVERIFY(writeFile(where, "a file"));
    } else if (folder == "deep") {
        // Folders that can be made, in which a file of the name cannot.
        const qsizetype limit = QString(name).size() > 100 ? 4095 - 100 : 259 - 20;
        // Adds folders of at most 200 letters, each short enough for a name, until the path
        // reaches the limit or, through the slash, one more. Elsewhere than Windows that is 3995
        // or 3996 bytes, which can still be made; a slash and the 205 bytes of the file name then
        // pass 4095. On Windows 239 or 240 and 1 + 45 pass 259.
        while (QFile::encodeName(where).size() < limit)
            where += "/" + QString(std::min<qsizetype>(200, limit - QFile::encodeName(where).size()), 'd');
        QVERIFY(QDir().mkpath(where));
    } else if (folder == "readonly") {
        where = QStringLiteral(KESTRIX_READONLY_FOLDER);
        QVERIFY2(QFileInfo(where).isDir(), "the read-only folder was not made");
    }
    const QByteArray jpeg(64, 'j');
    const std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
    const QString target = ScreenshotSaver::targetPath(where, name, 1);
    try {
        const auto saved = ScreenshotSaver::save(where, name, 1, bytes);
        // A save that succeeds in a row expecting a cause has to be stopped here, as the checks in
        // the catch block are never reached then.
        QVERIFY2(cause < 0, "saved, but should not have been");
        QCOMPARE(saved.path, target);
        QCOMPARE(readFile(target), jpeg);
    } catch (const SaveFailure &failure) {
        QVERIFY2(cause >= 0, qPrintable(QString("cause %1, the system said: %2").arg(int(failure.cause())).arg(failure.systemText())));
        QCOMPARE(int(failure.cause()), cause);
        const QString text = failure.message();
        QVERIFY2(text.startsWith("截图没有保存："), qPrintable(text));
        // For these causes the first line is about the folder alone, so it can be compared whole.
        // The others put a character, a name or a length into it and are checked through detail.
        if (failure.cause() == SaveFailure::Cause::FolderGone || failure.cause() == SaveFailure::Cause::NotAFolder
            || failure.cause() == SaveFailure::Cause::NoPermission)
            QCOMPARE(text.section('\n', 0, 0), SaveFailure::sentence(failure.cause(), where));
        QVERIFY2(text.contains(detail), qPrintable(text));
        QVERIFY2(text.endsWith("\nCannot create file " + QDir::toNativeSeparators(target)), qPrintable(text));
        // The command line's advice speaks of its options, not of the window's controls; what
        // happened, the system's words and the path are the same.
        const QString command = failure.text(FrontEnd::CommandLine);
        for (const char *control : {"文件夹列表", "抓图存到桌面", "文件名框"})
            QVERIFY2(!command.contains(QString::fromUtf8(control)), qPrintable(command));
        QVERIFY2(command.contains("--folder") || command.contains("--name"), qPrintable(command));
        QVERIFY2(!text.contains("--"), qPrintable(text));
        // 请 begins the advice in the first line. What stands before it, and all lines after the
        // first, must be the same for the window and the command line, so a difference is allowed
        // in the advice alone.
        QCOMPARE(command.section("请", 0, 0), text.section("请", 0, 0));
        QCOMPARE(command.section('\n', 1), text.section('\n', 1));
        // The system's words where it was asked; none where the name was refused beforehand.
        const bool asked = folder == "gone" || folder == "file" || folder == "readonly";
        QCOMPARE(!failure.systemText().isEmpty(), asked);
        if (asked)
            QVERIFY(text.contains("\n系统说：" + failure.systemText() + "\n"));
        // In the "file" row the path is no folder and cannot be listed.
        if (folder != "file")
            QCOMPARE(filesIn(where), QStringList()); // not even the temporary file
    }
}

// Two failures in one window: a folder that has gone and a name that leads out of the folder. In
// both the report names the cause and the full path, and the status line says that the shown
// picture is not saved.
void TestSaving::unwritableTarget()
{
    TestHome home;
    const QString folder = home.makeSaveFolder("gone");
    ReportRecorder reports;
    TForm_Main form;
    const QString label = form.Label2->text();
#ifndef Q_OS_WIN // Windows removes no folder that is a process's current one, as the chosen folder is
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    const QString text = reports.last().text;
    QVERIFY2(text.startsWith(SaveFailure::sentence(SaveFailure::Cause::FolderGone, folder) + "\n系统说："), qPrintable(text));
    QVERIFY2(text.endsWith(QString("\nCannot create file %1.").arg(QDir::toNativeSeparators(folder + "/kxshot1.jpg"))),
             qPrintable(text));
    // The number is used up, as with the original; the line below says the picture the
    // preview now shows was not saved.
    QCOMPARE(form.counter(), 1);
    QCOMPARE(home.configValue("jishu"), QString("1"));
    QVERIFY(form.Label2->text() != label);
    QCOMPARE(form.Label2->text(), CaptureStatusLine::unsavedText());
    QVERIFY(form.ButtonSnap->isEnabled());
    QDir().mkpath(folder);
#endif

    // A name that would leave the folder is refused, leaving nothing behind; the number it
    // was given (the new name started the numbering again) is used up too.
    form.EditSnapName->setText("../escape");
    // Changing the name has put the counter back to 0, so this failed save takes number 1. The
    // stored 1 checked below is thus right on Windows too, where the first half is left out.
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, QString("%1\nCannot create file %2.")
                                      .arg(SaveFailure::sentence(SaveFailure::Cause::BadCharacter, folder, "字符“/”"),
                                           QDir::toNativeSeparators(folder + "/../escape1.jpg")));
    QCOMPARE(home.configValue("jishu"), QString("1"));
    QCOMPARE(form.Label2->text(), CaptureStatusLine::unsavedText());
    QVERIFY(filesIn(folder).isEmpty());
    // Where the file would have ended up if the name had been joined to the folder and used as it
    // is.
    QVERIFY(!QFile::exists(home.path() + "/escape1.jpg"));
}

// When the picture is saved but its number cannot be stored, the picture counts: the file stays,
// the label shows its path and the report is a warning.
void TestSaving::unwritableSettingsLoseNoScreenshot()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    QFile::remove(home.configFile());
    // A folder in the place of the settings file makes each write fail without depending on access
    // rights, which would not stop a test run as root. The file has to be removed first, since
    // mkpath cannot make a folder over it.
    QVERIFY(QDir().mkpath(home.configFile())); // no settings file can be written
    QVERIFY(captureAndWait(form));
    const QString saved = home.path() + "/kxshot1.jpg";
    QCOMPARE(jpegInfo(readFile(saved)).width, 480);
    QCOMPARE(reports.all().size(), 1);
    // Saved: a warning, not an error.
    QCOMPARE(reports.last().kind, Reports::Kind::Warning);
    QCOMPARE(Reports::makeBox(nullptr, reports.last())->icon(), QMessageBox::Warning);
    QString storeSays; // what any failed write of the store says
    try {
        // Makes the same kind of write fail on purpose to learn the store's exact words, which the
        // system's part may change from one machine to another. If it did not throw, storeSays
        // would stay empty and the next check would fail.
        SettingsStore::write(SettingsStore::Jishu, "1");
    } catch (const KestrixError &error) {
        storeSays = error.message();
    }
    QVERIFY(storeSays.endsWith("Failed to set data for 'jishu'"));
    QCOMPARE(reports.last().text, "截图已保存：" + QDir::toNativeSeparators(saved)
                                      + "\n但它的编号没能存进设置，下次启动 Kestrix 时编号可能从较早的数接着数"
                                        "（已有的文件不会被覆盖）。\n" + storeSays);
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(saved));
    QCOMPARE(form.counter(), 1);
    // The next capture is number 2 although nothing was stored: within a session the window counts
    // on from its own counter.
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(home.path() + "/kxshot2.jpg"));
}

// With nothing stored the first number tried is 1. Finding 1 and 2 taken, the saver goes on to 3,
// and the window takes over the number really used, so that the next capture starts at 4 instead
// of trying the taken ones again.
void TestSaving::existingFilesAreNeverReplaced()
{
    TestHome home;
    for (const char *name : {"kxshot1.jpg", "kxshot2.jpg"})
        QVERIFY(writeFile(home.path() + "/" + name, QByteArray("an earlier screenshot ") + name));
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(readFile(home.path() + "/kxshot1.jpg"), QByteArray("an earlier screenshot kxshot1.jpg"));
    QCOMPARE(readFile(home.path() + "/kxshot2.jpg"), QByteArray("an earlier screenshot kxshot2.jpg"));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg", "kxshot3.jpg"}));
    QCOMPARE(QDir::fromNativeSeparators(form.Label2->text()), home.path() + "/kxshot3.jpg");
    QCOMPARE(form.counter(), 3);
    QCOMPARE(home.configValue("jishu"), QString("3"));
    QVERIFY(captureAndWait(form));
    QVERIFY(QFile::exists(home.path() + "/kxshot4.jpg"));
}

// The result must tell a taken name from any other failure, because the first is answered with the
// next number and the second is not. When the name is taken both files stay as they are; after
// Done the old name is gone.
void TestSaving::noReplaceRename()
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from"), to = dir.filePath("to");
    QVERIFY(writeFile(from, "new"));
    QVERIFY(writeFile(to, "old"));
    QCOMPARE(Platform::renameNoReplace(from, to), Platform::RenameResult::Taken);
    QCOMPARE(readFile(to), QByteArray("old"));
    QCOMPARE(readFile(from), QByteArray("new"));
    QCOMPARE(Platform::renameNoReplace(from, dir.filePath("free")), Platform::RenameResult::Done);
    QVERIFY(!QFile::exists(from));
    QCOMPARE(readFile(dir.filePath("free")), QByteArray("new"));
    QCOMPARE(Platform::renameNoReplace(dir.filePath("missing"), dir.filePath("x")), Platform::RenameResult::Failed);
}

// The rows come in two groups. A name without a writer's tag is judged by age, with the border at
// an hour, between 59 and 61 minutes. With a tag, a writer of this machine that has ended makes
// the file removable at once; if it still runs, or belongs to another machine, age decides again.
// Names that differ slightly from the pattern must stay whatever their age.
void TestSaving::leftoverPartFiles_data()
{
    QTest::addColumn<QString>("name"); // empty: a temporary file named as a save names it
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("ageMinutes");
    QTest::addColumn<bool>("removed");

    QTest::newRow("a save's, two hours old") << "" << false << 120 << true;
    QTest::newRow("a save's, just over an hour") << ".kestrix-Ab3dEf.part" << false << 61 << true;
    QTest::newRow("a save's, just under an hour") << ".kestrix-AbCdEf.part" << false << 59 << false;
    QTest::newRow("a save's, new") << "" << false << 0 << false;
    QTest::newRow("five letters") << ".kestrix-AbCdE.part" << false << 120 << false;
    QTest::newRow("seven letters") << ".kestrix-AbCdEfG.part" << false << 120 << false;
    QTest::newRow("not a letter") << ".kestrix-Ab-dEf.part" << false << 120 << false;
    QTest::newRow("not hidden") << "kestrix-AbCdEf.part" << false << 120 << false;
    QTest::newRow("longer ending") << ".kestrix-AbCdEf.part.jpg" << false << 120 << false;
    QTest::newRow("other ending") << ".kestrix-AbCdEf.parts" << false << 120 << false;
    QTest::newRow("a screenshot") << "kxshot1.jpg" << false << 120 << false;
    QTest::newRow("a folder of that name") << ".kestrix-AbCdEf.part" << true << 120 << false;
    // With the writer's tag: {dead} a process of this machine that has ended, {live} this
    // one, {other} a process of another machine (whose id here is an ended one's).
    QTest::newRow("a dead writer's, new") << ".kestrix-{dead}-Ab3dEf.part" << false << 0 << true;
    QTest::newRow("a running writer's, new") << ".kestrix-{live}-Ab3dEf.part" << false << 0 << false;
    QTest::newRow("a running writer's, two hours old") << ".kestrix-{live}-Ab3dEf.part" << false << 120 << true;
    QTest::newRow("another machine's, new") << ".kestrix-{other}-Ab3dEf.part" << false << 0 << false;
    QTest::newRow("another machine's, two hours old") << ".kestrix-{other}-Ab3dEf.part" << false << 120 << true;
    QTest::newRow("a dead writer's, not hidden") << "kestrix-{dead}-Ab3dEf.part" << false << 0 << false;
    QTest::newRow("a dead writer's, five letters") << ".kestrix-{dead}-Ab3dE.part" << false << 0 << false;
}

// Puts one file or folder of the wanted name and age beside an old screenshot, sweeps the folder
// once and checks that the returned list and the disk agree. The screenshot, five hours old, must
// survive in each case.
void TestSaving::leftoverPartFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(int, ageMinutes);
    QFETCH(bool, removed);

    const QString live = PartOwner::tag();
    // Everything from the first dash on, dash included. Putting it behind another process id gives
    // a tag of this same machine: for a tag 123-ab, id 45 becomes 45-ab.
    const QString host = live.mid(live.indexOf('-'));
    name.replace("{live}", live);
    // An ended process's id may be a new process's by the time the folder is swept (Windows
    // hands ids out again at once): then the writer runs, and the case is tried again.
    for (int attempt = 1;; ++attempt) {
        qint64 pid = 0;
        // Starts from the name as the row gives it on each attempt. Replacing in name itself would
        // leave no {dead} for a second try, which needs a new id.
        QString tagged = name;
        if (name.contains("{dead}") || name.contains("{other}")) {
            QProcess ended;
            // Only its id is wanted: one that Wine on a loaded machine failed to start is
            // started again.
            for (int start = 1;; ++start) {
                ended.start(SimulatedHandheld::program(), {"--version"});
                if (ended.waitForStarted(30000))
                    break;
                QVERIFY2(start < 3, qPrintable(ended.errorString()));
                qWarning("the process for a dead writer's id did not start: %s", qPrintable(ended.errorString()));
            }
            pid = ended.processId();
            // The process has to be over before its id can stand for a dead writer; the check
            // after it makes sure that the id is not already in use again.
            QVERIFY(ended.waitForFinished(10000));
            QVERIFY(!PartOwner::running(pid));
            tagged.replace("{dead}", QString::number(pid) + host);
            tagged.replace("{other}", QString::number(pid) + "-zz99");
        }

        QTemporaryDir dir;
        QString path = dir.filePath(tagged);
        if (tagged.isEmpty()) {
            QTemporaryFile part(dir.filePath(".kestrix-XXXXXX.part"));
            QVERIFY(part.open());
            // The file must outlive its QTemporaryFile, whose end closes it but would otherwise
            // also delete it. The sweep then finds it closed, as one left by a save that broke
            // off.
            part.setAutoRemove(false);
            path = part.fileName();
        } else if (folder) {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(writeFile(path + "/inside", "x"));
        } else {
            QVERIFY(writeFile(path, "part of a JPEG"));
        }
        // The age is set last, because writing a file, or adding one to a folder, renews the time
        // of change and would make it new again.
        QVERIFY(setAge(path, std::chrono::minutes(ageMinutes)));
        const QString neighbour = dir.filePath("kxshot2.jpg");
        QVERIFY(writeFile(neighbour, "a saved screenshot"));
        QVERIFY(setAge(neighbour, std::chrono::hours(5)));

        const QStringList gone = ScreenshotSaver::removeLeftoverParts(dir.path());
        // Asked after the sweep: if the id belongs to a running process by now, the sweep may
        // rightly have kept the file. After five attempts the result is checked as it is, so the
        // loop cannot go on for ever.
        if (pid != 0 && PartOwner::running(pid) && attempt < 5)
            continue;
        QCOMPARE(gone, removed ? QStringList{QFileInfo(path).fileName()} : QStringList{});
        QCOMPARE(QFileInfo::exists(path), !removed);
        QVERIFY(QFileInfo::exists(neighbour));
        if (folder)
            QVERIFY(QFileInfo::exists(path + "/inside"));
        return;
    }
}

// Numbers are int and end at 2147483647. From a stored 2147483646 one capture still succeeds; the
// next must be refused with a report, since adding one would overflow. Counter, stored number and
// folder then stay as they were.
void TestSaving::counterAtItsLargest()
{
    TestHome home;
    home.writeConfig("[General]\njishu=2147483646\n");
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot2147483647.jpg"});
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, ScreenshotSaver::numbersExhaustedText()); // its own 。, no "."
    QVERIFY(reports.last().text.endsWith(QStringLiteral("重新开始。")));
    QCOMPARE(form.counter(), 2147483647);
    QCOMPARE(home.configValue("jishu"), QString("2147483647"));
    QCOMPARE(filesIn(home.path()).size(), 1);

    // The saver stops at the largest number too when every later name is taken.
    try {
        // The starting number is itself allowed here, but its file exists from the capture above.
        // The search for the next free one has nowhere to go and must end in the exception.
        ScreenshotSaver::save(home.path(), "kxshot", 2147483647, {1, 2, 3});
        QFAIL("no number was left");
    } catch (const KestrixError &error) {
        QCOMPARE(error.message(), ScreenshotSaver::numbersExhaustedText());
    }
    QCOMPARE(filesIn(home.path()).size(), 1); // its temporary file is gone

    // A new name starts the numbering again.
    form.EditSnapName->setText("next");
    QVERIFY(captureAndWait(form));
    QVERIFY(QFile::exists(home.path() + "/next1.jpg"));
}

// A root folder already ends in a slash and must not get a second one. Results use forward slashes
// on Windows as well. Negative numbers and empty names are put together like any others; whether
// they are acceptable is not decided by targetPath.
void TestSaving::targetPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << "/home/u/pics" << "kxshot" << 1 << "/home/u/pics/kxshot1.jpg";
    QTest::newRow("root") << "/" << "kxshot" << 12 << "/kxshot12.jpg";
#ifdef Q_OS_WIN
    QTest::newRow("drive root") << "C:\\" << "a" << 3 << "C:/a3.jpg";
    QTest::newRow("windows folder") << "C:\\pics" << "a" << -2 << "C:/pics/a-2.jpg";
#endif
    QTest::newRow("negative") << "/p" << "a" << -2 << "/p/a-2.jpg";
    QTest::newRow("empty name") << "/p" << "" << 5 << "/p/5.jpg";
}

void TestSaving::targetPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, path);
    QCOMPARE(ScreenshotSaver::targetPath(folder, name, number), path);
}

void TestSaving::encoderMatchesCjpeg_data()
{
    QTest::addColumn<QByteArray>("bpp");
    QTest::addColumn<bool>("asBmp"); // cjpeg reads 24-bit bitmaps itself
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("height");
    // 361 x 243 is no multiple of 8 or 16 in either direction, so the blocks at the right and
    // lower edges are partly empty. How an encoder fills them changes the bytes, which makes this
    // size a sharper test than an even one.
    QTest::newRow("24 as bitmap") << QByteArray("24") << true << QByteArray("361") << QByteArray("243");
    QTest::newRow("24 as pixels") << QByteArray("24") << false << QByteArray("361") << QByteArray("243");
    QTest::newRow("32 as pixels") << QByteArray("32") << false << QByteArray("361") << QByteArray("243");
    QTest::newRow("8 as pixels") << QByteArray("8") << false << QByteArray("361") << QByteArray("243");
    QTest::newRow("1 as pixels") << QByteArray("1") << false << QByteArray("361") << QByteArray("243");
    // A file of many of the encoder's pieces on its way to the disk.
    QTest::newRow("24 as bitmap, large") << QByteArray("24") << true << QByteArray("2001") << QByteArray("1501");
}

// Holds the encoder to cjpeg's output byte for byte, once in memory and once written through the
// saver. With asBmp cjpeg reads the bitmap itself, so the decoder is checked along with the
// encoder; otherwise both encoders start from the pixels decoded here.
void TestSaving::encoderMatchesCjpeg()
{
    QFETCH(QByteArray, bpp);
    QFETCH(bool, asBmp);
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);
    if (qEnvironmentVariable("KESTRIX_CJPEG").isEmpty())
        SKIP_UNLESS_CI("cjpeg is not installed (Debian's libjpeg-turbo-progs)");
    const QByteArray bmp = SimulatedHandheld::bitmap({{"KXSIM_BPP", bpp}, {"KXSIM_WIDTH", width}, {"KXSIM_HEIGHT", height}});
    const RgbImage image = decodeBmp(bmp);
    const JpegEncoder::Result ours = JpegEncoder::encode(image);
    QVERIFY(!ours.bytes.empty());
    const QByteArray theirs = cjpeg(asBmp ? bmp : toPpm(image));
    QVERIFY(!theirs.isEmpty());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(ours.bytes.data()), qsizetype(ours.bytes.size())), theirs);

    // What a capture writes to the disk as it encodes is exactly those bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Adapts the encoder to the form the saver calls: it writes into the sink it is given and
    // returns whether it succeeded, with the error text changed from std::string to QString. It
    // refers to image by reference, so image has to live until save returns.
    const auto encode = [&](ByteSink &sink, QString &error) {
        std::string said;
        const bool done = JpegEncoder::encode(image, sink, {}, said);
        error = QString::fromStdString(said);
        return done;
    };
    const auto saved = ScreenshotSaver::save(dir.path(), "kxshot", 1, {{".jpg", {}, encode}});
    QCOMPARE(readFile(saved.path), theirs);
}

// A new file gets 0666 without the bits of the mask: 0666 without 022 is 0644, without 002 it is
// 0664, and without 077 it is 0600.
void TestSaving::permissionsFollowTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << 0022 << 0644;
    QTest::newRow("002") << 0002 << 0664;
    QTest::newRow("077") << 0077 << 0600;
}

void TestSaving::permissionsFollowTheUmask()
{
#ifdef Q_OS_WIN
    QSKIP("Windows files take the access rights of their folder");
#else
    QFETCH(int, umask);
    QFETCH(int, mode);
    TestHome home;
    const mode_t old = ::umask(mode_t(umask));
    ReportRecorder reports;
    TForm_Main form;
    const bool captured = captureAndWait(form);
    ::umask(old);
    // Checked after the old mask is back and not at the capture itself, because a failing QVERIFY
    // leaves the function at once and later cases would run with this row's mask.
    QVERIFY(captured);
    QVERIFY(reports.empty());
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(home.path() + "/kxshot1.jpg").constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), mode);
#endif
}

void TestSaving::unsavedScreenSavedInAnotherFolder_data()
{
    QTest::addColumn<QByteArray>("bpp"); // the screen's bits a pixel
    QTest::addColumn<int>("format");     // the format list's entry
    QTest::addColumn<QStringList>("files");
    QTest::newRow("JPEG") << QByteArray("32") << 0 << QStringList{"kxshot2.jpg"};
    QTest::newRow("JPEG of a 24-bit screen") << QByteArray("24") << 0 << QStringList{"kxshot2.jpg"};
    QTest::newRow("both") << QByteArray("32") << 2 << QStringList{"kxshot2.jpg", "kxshot2.png"};
    QTest::newRow("both of a 24-bit screen") << QByteArray("24") << 2 << QStringList{"kxshot2.jpg", "kxshot2.png"};
}

// Follows one screen from a failed save to a later one: the folder disappears, the capture fails
// to be saved, another folder is chosen and the menu saves the picture there. The file must hold
// the pixels shown and the time of the capture, and the captures after it go to the new folder.
void TestSaving::unsavedScreenSavedInAnotherFolder()
{
    QFETCH(QByteArray, bpp);
    QFETCH(int, format);
    QFETCH(QStringList, files);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_BPP", bpp}});
    const QString gone = home.makeSaveFolder("stick");
    const QString other = home.makeFolder("other");
    ReportRecorder reports;
    TForm_Main form;
    form.ComboFormat->setCurrentIndex(format);
    // The stick pulled out (Windows removes no process's current folder: leave it first).
    QVERIFY(QDir::setCurrent(home.path()));
    QVERIFY(QDir(gone).removeRecursively());
    // Gives two answers, whether the entry exists and whether it can be used. A new menu is built
    // on each call because its entries depend on the state at that moment. The unique_ptr deletes
    // it before the form, its parent, is gone, so it is not deleted twice.
    const auto saveItem = [&form] {
        std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
        for (QAction *action : menu->actions())
            if (action->text() == QString("保存这张截图"))
                return std::make_pair(true, action->isEnabled());
        return std::make_pair(false, false);
    };
    QVERIFY(!saveItem().first); // nothing unsaved yet
    // Together with after, encloses the moment the screen came. Whole seconds are enough, as the
    // time in the file is read in a format without fractions.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(captureAndWait(form));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(reports.all().size(), 1);
    QVERIFY(reports.last().text.contains("Cannot create file"));
    QCOMPARE(form.Label2->text(), CaptureStatusLine::unsavedText());
    QCOMPARE(saveItem(), std::make_pair(true, true));

    // Another folder chosen: the line offers it, and the menu saves it there.
    form.DirectoryListBox1->setDirectory(other);
    // A long line is shortened in the middle; its tooltip has it whole.
    const QString line = form.Label2->toolTip().isEmpty() ? form.Label2->text() : form.Label2->toolTip();
    QCOMPARE(line, CaptureStatusLine::saveOfferText(other));
    // Saved later than the capture: its files say when the screen came, not when it was saved.
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > after);
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
    for (QAction *action : menu->actions())
        if (action->text() == QString("保存这张截图"))
            action->trigger();
    for (const QString &file : files) {
        const QMap<QString, QString> metadata = ownMetadata(readFile(other + "/" + file));
        const QDateTime taken = QDateTime::fromString(metadata.value("time"), Qt::ISODate);
        QVERIFY2(taken.toSecsSinceEpoch() >= before && taken.toSecsSinceEpoch() <= after, qPrintable(metadata.value("time")));
        QCOMPARE(metadata.value("software"), ScreenshotMetadata::software());
    }
    QCOMPARE(reports.all().size(), 1);
    // The failed save used up number 1; the screen is number 2, pixels and all.
    QCOMPARE(filesIn(other), files);
    // The save from the menu takes a number of its own, like a new capture.
    QCOMPARE(form.counter(), 2);
    QCOMPARE(home.configValue("jishu"), QString("2"));
    const QImage shown = form.Image1->picture().convertToFormat(QImage::Format_RGB32);
    // The JPEG of the very pixels shown, in their colours (within JPEG's loss).
    const QImage jpeg = QImage(other + "/kxshot2.jpg").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(jpeg.size(), shown.size());
    // Compares single points, adding up the differences of the three channels and allowing less
    // than 60 in all. JPEG shifts colours a little, whereas exchanged red and blue or another
    // screen would differ by far more in coloured areas.
    for (const QPoint at : {QPoint(40, 300), QPoint(120, 300), QPoint(240, 300), QPoint(440, 40)}) {
        const QColor a = jpeg.pixelColor(at), b = shown.pixelColor(at);
        QVERIFY2(qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 60,
                 qPrintable(QString("%1,%2: %3, not %4").arg(at.x()).arg(at.y()).arg(a.name(), b.name())));
    }
    // PNG loses nothing, so here the whole picture must be equal.
    if (files.size() == 2)
        QCOMPARE(QImage(other + "/kxshot2.png").convertToFormat(QImage::Format_RGB32), shown);
    QVERIFY(form.Label2->text().startsWith(QDir::toNativeSeparators(other + "/kxshot2.jpg")));
    QVERIFY(!saveItem().first); // saved now: nothing more to offer
    QVERIFY(captureAndWait(form));
    // Number 3 in the folder chosen later shows that both the choice and the counter hold for
    // ordinary captures after the save from the menu.
    QVERIFY2(QFile::exists(other + "/kxshot3.jpg"),
             qPrintable(filesIn(other).join(' ') + " | " + form.Label2->text() + " | "
                        + (reports.all().size() > 1 ? reports.last().text : QString())));
}

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
