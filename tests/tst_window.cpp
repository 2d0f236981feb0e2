#include "testsupport.h"

#include "previewimage.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A picture in four colours, one a quarter: each corner of the picture shows its own.
QImage quarters(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = y < h / 2 ? (x < w / 2 ? qRgb(200, 0, 0) : qRgb(0, 180, 0))
                               : (x < w / 2 ? qRgb(0, 0, 220) : qRgb(250, 250, 250));
    }
    return image.convertToFormat(format);
}

bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// What a user meets in the window: the preview, the keys, the name field, the saved path.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void preview_data();
    void preview();
    void previewThroughTheWindow_data();
    void previewThroughTheWindow();
};

void TestWindow::preview_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("shown");

    const int words = QImage::Format_RGB32, bgr = QImage::Format_BGR888;
    QTest::newRow("320x240") << QSize(320, 240) << words << QSize(213, 160);
    QTest::newRow("480x360") << QSize(480, 360) << words << QSize(213, 160);
    QTest::newRow("480x360 24-bit") << QSize(480, 360) << bgr << QSize(213, 160);
    QTest::newRow("4000x3000 24-bit") << QSize(4000, 3000) << bgr << QSize(213, 160);
    QTest::newRow("4000x3000") << QSize(4000, 3000) << words << QSize(213, 160);
    QTest::newRow("too wide only") << QSize(1000, 100) << words << QSize(240, 24);
    QTest::newRow("too high only") << QSize(100, 400) << bgr << QSize(40, 160);
    QTest::newRow("one row") << QSize(5000, 1) << words << QSize(240, 1);
    QTest::newRow("200x100 fits") << QSize(200, 100) << words << QSize(200, 100);
    QTest::newRow("200x100 24-bit fits") << QSize(200, 100) << bgr << QSize(200, 100);
    QTest::newRow("the box exactly") << QSize(240, 160) << words << QSize(240, 160);
}

void TestWindow::preview()
{
    QFETCH(QSize, picture);
    QFETCH(int, format);
    QFETCH(QSize, shown);

    PreviewImage preview;
    preview.resize(240, 160);
    const QImage image = quarters(picture, QImage::Format(format));
    preview.setPicture(image);
    QCOMPARE(preview.picture(), image); // kept whole, for the clipboard
    const QImage pixmap = preview.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(pixmap.size(), shown);
    QCOMPARE(PreviewImage::shownSize(picture, preview.size()), shown);
    if (shown == picture) {
        QCOMPARE(pixmap, image.convertToFormat(QImage::Format_RGB32)); // pixel for pixel
        return;
    }
    // The whole picture: each corner in its quarter's colour; the middle of each quarter too.
    const int w = shown.width() - 1, h = shown.height() - 1;
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    const int sw = picture.width() - 1, sh = picture.height() - 1;
    const QPoint corners[][2] = {{{0, 0}, {0, 0}}, {{w, 0}, {sw, 0}}, {{0, h}, {0, sh}}, {{w, h}, {sw, sh}},
                                 {{w / 4, h / 4}, {sw / 4, sh / 4}}, {{3 * w / 4, 3 * h / 4}, {3 * sw / 4, 3 * sh / 4}}};
    for (const auto &[at, from] : corners)
        QVERIFY2(pixmap.pixelColor(at) == source.pixelColor(from),
                 qPrintable(QString("(%1, %2): %3, not %4").arg(at.x()).arg(at.y())
                                .arg(pixmap.pixelColor(at).name(), source.pixelColor(from).name())));
}

void TestWindow::previewThroughTheWindow_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("320x240") << QSize(320, 240) << QSize(213, 160);
    QTest::newRow("480x360") << QSize(480, 360) << QSize(213, 160);
    QTest::newRow("200x100") << QSize(200, 100) << QSize(200, 100);
}

void TestWindow::previewThroughTheWindow()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, shown);

    TestHome home;
    const QByteArray w = QByteArray::number(screen.width()), h = QByteArray::number(screen.height());
    SimulatedHandheld sim({{"KXSIM_WIDTH", w}, {"KXSIM_HEIGHT", h}});
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());

    const QImage picture = form.Image1->picture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), screen); // the whole screen is kept, and saved
    const QImage pixmap = form.Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(pixmap.size(), shown);
    if (shown == screen)
        QCOMPARE(pixmap, picture);
    // The title bar's corner and the bottom row's corner: the screen's last row is shown.
    const QPoint last(shown.width() - 1, shown.height() - 1);
    QVERIFY(near(pixmap.pixelColor(0, 0), picture.pixelColor(0, 0), 2));
    QVERIFY2(near(pixmap.pixelColor(last), picture.pixelColor(screen.width() - 1, screen.height() - 1), 4),
             qPrintable(pixmap.pixelColor(last).name() + " " + picture.pixelColor(screen.width() - 1, screen.height() - 1).name()));
    // On the screen: from the box's top-left corner, the rest of the box left empty.
    const QImage onScreen = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.pixelColor(0, 0), pixmap.pixelColor(0, 0));
    QCOMPARE(onScreen.pixelColor(last), pixmap.pixelColor(last));
    QCOMPARE(onScreen.pixelColor(239, 159), form.Image1->palette().color(QPalette::Window));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
