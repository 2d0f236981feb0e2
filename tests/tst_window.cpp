/*
 * Runs the main form as a user would, with simulated mouse, keys and clipboard, and checks what it
 * shows, stores, saves, copies and drags out. Two tests do without the form: one feeds made-up
 * pictures to a PreviewImage, the other builds a message box alone. The others set up a TestHome
 * first and write the settings they need before they build the form, because the form takes its
 * stored choices from there as it starts. A ReportRecorder collects the messages, and many tests
 * end by checking that there were none. Hooks for drags and for opening files are set outside the
 * form, so they are taken away again when their test ends.
 */
#include "tests/support/testsupport.h"

#include "app/capturestatusline.h"
#include "app/desktopopener.h"
#include "app/directorylistbox.h"
#include "app/previewimage.h"
#include "app/screenshotdrag.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace {

// A picture in four colours, one a quarter: each corner of the picture shows its own.
QImage quarters(QSize size, QImage::Format format)
{
    // Painted as RGB32, where a pixel is one whole QRgb that can be written straight into the scan
    // line, and converted at the end. The 24-bit formats pack a pixel into three bytes, so the
    // same loop could not write to them.
    QImage image(size, QImage::Format_RGB32);
    // The halves are whole-number divisions. In a 5000x1 picture h / 2 is 0, so its one row counts
    // as the lower half: blue on the left, near white on the right, with no red or green at all.
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = y < h / 2 ? (x < w / 2 ? qRgb(200, 0, 0) : qRgb(0, 180, 0))
                               : (x < w / 2 ? qRgb(0, 0, 220) : qRgb(250, 250, 250));
    }
    return image.convertToFormat(format);
}

// Compares channel by channel, so a difference in one channel cannot be made up for by another.
// Alpha is left out.
bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Every drag the window's drag code starts, taken where QDrag::exec would wait for the drop.
class DragRecorder
{
public:
    // Holds values taken out of the QDrag and its mime data while the hook runs, so a test can
    // look at them after the drag object is gone. The pixmap is kept as a size, enough to tell
    // that there was one.
    struct Drag
    {
        QList<QUrl> urls;
        QImage image;
        Qt::DropActions actions;
        QSize pixmap;
    };

    DragRecorder()
    {
        // The hook holds this object's address, so a recorder must stay where it was made, and the
        // destructor has to clear the hook before that address goes stale. Two recorders alive at
        // once would not both record: the later one takes the hook, and whichever ends first
        // clears it.
        ScreenshotDrag::setHook([this](QDrag &drag, Qt::DropActions actions) {
            const QMimeData *data = drag.mimeData();
            m_drags.append({data->urls(), qvariant_cast<QImage>(data->imageData()), actions, drag.pixmap().size()});
            // Answers as a drop that took a copy would, so the code that started the drag goes on
            // at once and no test waits for a real drop.
            return Qt::CopyAction;
        });
    }
    ~DragRecorder() { ScreenshotDrag::setHook({}); }

    const QList<Drag> &all() const { return m_drags; }
    // With no drag recorded the index is -1, and value() gives an empty Drag instead of going out
    // of range. Tests therefore check the number of drags first.
    Drag last() const { return m_drags.value(m_drags.size() - 1); }

private:
    QList<Drag> m_drags;
};

// A left-button (or other) press on the widget, the pointer moved through `moves`
// (offsets from the press), then let go.
void dragOn(QWidget *widget, const QList<QPoint> &moves, Qt::MouseButton button = Qt::LeftButton)
{
    // The press is at a fixed point, so the widget has to reach well beyond (40, 40), and the
    // offsets may be negative as long as they stay within 40.
    const QPoint from(40, 40);
    QTest::mousePress(widget, button, {}, from);
    for (const QPoint &by : moves)
        QTest::mouseMove(widget, from + by);
    // The release comes where the last move ended. With no moves at all, value(-1) gives (0, 0),
    // and the release falls on the press point.
    QTest::mouseRelease(widget, button, {}, from + moves.value(moves.size() - 1));
}

// Brings both sides of a comparison to one format first: a picture from a file, the clipboard or a
// drag may come in another format than the one held in memory. It also drops the alpha channel.
QImage rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// What a user meets in the window: the preview, the keys, the name field, the saved path.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data is not a
    // test: it fills the table for the slot of the same name, which then runs once for each row.
    void preview_data();
    void preview();
    void previewThroughTheWindow_data();
    void previewThroughTheWindow();
    void longReportsWrapInTheBox_data();
    void longReportsWrapInTheBox();
    void keysCaptureFromTheFocusedButton();
    void keysDuringACaptureChangeNothing();
    void enterOnTheDesktopButton();
    void nameFieldHoldsOneLine_data();
    void nameFieldHoldsOneLine();
    void storedNameWithLineBreaks();
    void longSavedPathIsShortenedInTheMiddle();
    void formatListAndTheLineBelow_data();
    void formatListAndTheLineBelow();
    void dragTheScreenshotOut();
    void dragStartsPastTheDragDistance_data();
    void dragStartsPastTheDragDistance();
    void noDragWhileCapturing();
    void autoCopy();
};

void TestWindow::preview_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("shown");

    // Held as int because the column is declared int, and a row's value must have exactly the type
    // of its column and of the QFETCH that reads it. A bare enum value would not match, hence the
    // int() around Format_RGB888 below.
    const int words = QImage::Format_RGB32, bgr = QImage::Format_BGR888;
    // The box is 240x160 and the smaller of the two scales counts: 240 / 320 is 0.75 and 160 / 240
    // is 0.667, so the width becomes 213.3, cut to 213, and the height fills the box.
    QTest::newRow("320x240") << QSize(320, 240) << words << QSize(213, 160);
    QTest::newRow("480x360") << QSize(480, 360) << words << QSize(213, 160);
    QTest::newRow("480x360 24-bit") << QSize(480, 360) << bgr << QSize(213, 160);
    QTest::newRow("4000x3000 24-bit") << QSize(4000, 3000) << bgr << QSize(213, 160);
    QTest::newRow("4000x3000") << QSize(4000, 3000) << words << QSize(213, 160);
    QTest::newRow("too wide only") << QSize(1000, 100) << words << QSize(240, 24);
    QTest::newRow("too high only") << QSize(100, 400) << bgr << QSize(40, 160);
    // Scaled to a width of 240, one row out of 5000 would be 0.05 pixels high and vanish. The
    // expected size keeps the short side at 8 pixels, and gives up the proportions for it. The
    // next two rows do the same with 0.6 pixels, once in each direction.
    QTest::newRow("one row: a strip") << QSize(5000, 1) << words << QSize(240, 8);
    QTest::newRow("4000x10: a strip") << QSize(4000, 10) << bgr << QSize(240, 8);
    QTest::newRow("10x4000: a strip") << QSize(10, 4000) << words << QSize(8, 160);
    QTest::newRow("6000x4000 24-bit") << QSize(6000, 4000) << bgr << QSize(240, 160);
    QTest::newRow("4000x3000 RGB888") << QSize(4000, 3000) << int(QImage::Format_RGB888) << QSize(213, 160);
    // Pictures no larger than the box keep their size: they are not enlarged to fill it. These
    // rows take the pixel-for-pixel branch of the test.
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
    // The size worked out by the static function must agree with the size of the pixmap really
    // made, so that other code can rely on the function alone.
    QCOMPARE(PreviewImage::shownSize(picture, preview.size()), shown);
    // Its true size, whatever size it is shown at.
    QCOMPARE(preview.toolTip(), QString("屏幕 %1 × %2 像素").arg(picture.width()).arg(picture.height()));
    if (shown == picture) {
        QCOMPARE(pixmap, image.convertToFormat(QImage::Format_RGB32)); // pixel for pixel
        return;
    }
    // The whole picture: each corner in its quarter's colour; the middle of each quarter too.
    const int w = shown.width() - 1, h = shown.height() - 1;
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    const int sw = picture.width() - 1, sh = picture.height() - 1;
    // Pairs of a point in the preview and the point in the picture it must match. For 320x240
    // shown as 213x160, (53, 39) is held against (79, 59), both red, and (159, 119) against (239,
    // 179), both near white. The points lie at the outer corners or well inside a quarter, away
    // from the colour edges where scaling may mix colours, so exact equality can be asked for.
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
    // Has to be in place before the capture below and stay until it has ended, since the size
    // asked for here is the size the captured picture must have.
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
    // When the picture is scaled down, a preview pixel may mix neighbouring ones, so the corners
    // are compared with a small tolerance: 2 at the top left, 4 at the bottom right.
    QVERIFY(near(pixmap.pixelColor(0, 0), picture.pixelColor(0, 0), 2));
    QVERIFY2(near(pixmap.pixelColor(last), picture.pixelColor(screen.width() - 1, screen.height() - 1), 4),
             qPrintable(pixmap.pixelColor(last).name() + " " + picture.pixelColor(screen.width() - 1, screen.height() - 1).name()));
    // On the screen: from the box's top-left corner, the rest of the box left empty.
    const QImage onScreen = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.pixelColor(0, 0), pixmap.pixelColor(0, 0));
    QCOMPARE(onScreen.pixelColor(last), pixmap.pixelColor(last));
    // The far corner of the box must be bare background, so a row of this test has to leave it
    // uncovered: 213x160 leaves the columns from 213 on, 200x100 leaves a strip on the right and
    // one below. A screen that fills the whole box would fail here.
    QCOMPARE(onScreen.pixelColor(239, 159), form.Image1->palette().color(QPalette::Window));
}

void TestWindow::longReportsWrapInTheBox_data()
{
    QTest::addColumn<QString>("text");
    // Three hundred letters without a space give ordinary word wrap no place to break, so the text
    // would run out of the label on one line.
    const QString name = QString(300, QLatin1Char('n'));
    QTest::newRow("a 300-letter name") << QString("Cannot create file /tmp/pics/%1.jpg.").arg(name);
    QTest::newRow("a deep path") << QString("Cannot create file %1/kxshot1.jpg.").arg(QString("/folder").repeated(60));
    QTest::newRow("chinese with a long name") << QString("打不开图片 %1.jpg：系统里没有设好打开 JPEG 图片的程序。").arg(name);
    QTest::newRow("letters and digits only") << QString(500, QLatin1Char('7'));
}

void TestWindow::longReportsWrapInTheBox()
{
    QFETCH(QString, text);
    const auto box = Reports::makeBox(nullptr, {Reports::Kind::Error, "Kestrix 1.2", text, ""});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The label is found by the object name QMessageBox gives its text label. If a Qt version
    // named it otherwise, the next check fails instead of a null pointer being used.
    auto *label = box->findChild<QLabel *>("qt_msgbox_label");
    QVERIFY(label);
    // Every line of the text inside the label, the label inside the box, the box on the screen.
    const QRect room = label->contentsRect();
    // Lays the text out again in the width the label really got. With word wrap the result grows
    // past the given rectangle when a piece cannot be broken or there are too many lines, so
    // comparing both sides shows whether something is cut off.
    const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QString("needs %1 x %2, has %3 x %4").arg(needed.width()).arg(needed.height())
                            .arg(room.width()).arg(room.height())));
    QVERIFY(box->rect().contains(label->geometry()));
    QVERIFY(box->screen()->availableGeometry().width() >= box->frameGeometry().width());
    // What the box shows and copies is the text as given.
    QCOMPARE(QString(label->text()).remove(QChar(0x200B)), text);
    // Selected in the box and copied, the text is as given: no hidden breaks in a path.
    label->setSelection(0, int(label->text().size()));
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    // Something else copied is left alone.
    const QString other = QString(label->text()).remove(0, 1) + QChar(0x200B) + "elsewhere";
    QGuiApplication::clipboard()->setText(other);
    QCOMPARE(QGuiApplication::clipboard()->text(), other);
}

namespace {

// A key pressed and let go on whatever has the focus, as a user's keyboard does.
void pressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The target is looked up at each press, so a key that moves the focus sends the next one to
    // the new widget. Walking through the window by Tab depends on this.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

} // namespace

void TestWindow::keysCaptureFromTheFocusedButton()
{
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy ended(&form, &TForm_Main::captureEnded);

    // Space, Enter and the keypad's Enter, each a capture; the button keeps the focus.
    const struct
    {
        // The keypad's Enter comes with KeypadModifier set, as from a real keyboard. The button
        // must therefore accept that modifier, while further down it refuses Ctrl and Shift.
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
    QStringList saved;
    for (const auto &k : keys) {
        QCOMPARE(QApplication::focusWidget(), form.ButtonSnap);
        // Counted before the press, so that the wait is for this key's own capture and not met by
        // an earlier one.
        const auto before = ended.count();
        pressOnFocus(k.key, k.modifiers);
        QTRY_COMPARE(ended.count(), before + 1);
        saved << QString("kxshot%1.jpg").arg(saved.size() + 1);
        // The whole list of files is compared, not just the newest name, so a key that captured
        // twice or overwrote an earlier picture would show.
        QCOMPARE(filesIn(home.path()), saved);
    }
    QTRY_COMPARE(QApplication::focusWidget(), form.ButtonSnap);

    // Enter held down: its repeats capture nothing more. A click starts a capture at once
    // and the capture ends later, so the clicks are what is counted.
    QSignalSpy clicked(form.ButtonSnap, &QAbstractButton::clicked);
    // The last argument marks the event as an auto-repeat, which QTest::keyClick does not do. It
    // is sent straight to the button, without a release, as happens while a key is held.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(form.ButtonSnap, &repeat);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(form.ButtonSnap->isEnabled());
    // Enter with Ctrl or Shift is not a click either.
    pressOnFocus(Qt::Key_Return, Qt::ControlModifier);
    pressOnFocus(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(clicked.count(), 0);
    // Still the three captures of the loop above, one for each key: neither the repeat nor the
    // presses with a modifier added one.
    QCOMPARE(ended.count(), 3);
    QCOMPARE(filesIn(home.path()), saved);
    QVERIFY(reports.empty());
}

void TestWindow::keysDuringACaptureChangeNothing()
{
    TestHome home;
    // The delay keeps the capture running for about a second and a half, time enough for all the
    // key presses below. Without it the capture could be over before the last key, and the test
    // would prove nothing.
    SimulatedHandheld slow({{"KXSIM_DELAY_MS", "1500"}});
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy ended(&form, &TForm_Main::captureEnded);

    QCOMPARE(QApplication::focusWidget(), form.ButtonSnap);
    pressOnFocus(Qt::Key_Space);
    QVERIFY(form.isCapturing());
    // A double press, a letter, Enter, Backspace: wherever the focus went, none of them
    // types, picks, starts or changes anything.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_A, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Down}) {
        // Asked again for each key, since a press may itself move the focus. Having no focus
        // widget at all passes too, because qobject_cast gives null for null.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(!qobject_cast<QLineEdit *>(focus) && !qobject_cast<QAbstractButton *>(focus)
                     && !qobject_cast<QComboBox *>(focus) && !qobject_cast<QAbstractItemView *>(focus),
                 focus ? focus->metaObject()->className() : "none");
        pressOnFocus(key);
    }
    QVERIFY(form.isCapturing());
    // Waits up to 30 seconds, as the added delay and a slow machine could use up the default five.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(form.EditSnapName->text(), QString("kxshot"));
    // Nothing may be stored, not even the unchanged name: a letter typed and then rubbed out by
    // the Backspace would leave the right text in the field but a value here.
    QVERIFY(!home.hasConfigValue("snapname"));
    QCOMPARE(form.ComboFormat->currentIndex(), 0);
    QCOMPARE(form.DirectoryListBox1->directory(), home.path());
    // One file means that the second Space and the Return were dropped, not kept for later.
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    // The button has its focus back: the next Space is the next capture.
    QCOMPARE(QApplication::focusWidget(), form.ButtonSnap);
    QVERIFY(reports.empty());
}

void TestWindow::enterOnTheDesktopButton()
{
    TestHome home;
    // Made before the form and under the test's own home, so the button has a desktop folder to
    // choose that is not the user's.
    const QString desktop = home.makeFolder("Desktop");
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Tab by Tab to it, as the tab order goes.
    for (int i = 0; i < 4; ++i)
        pressOnFocus(Qt::Key_Tab);
    // Four Tabs from the capture button, where the focus starts. A widget added to the tab order
    // between the two, or a changed order, needs another count.
    QCOMPARE(QApplication::focusWidget(), form.ButtonDesktop);
    pressOnFocus(Qt::Key_Return);
    QCOMPARE(form.DirectoryListBox1->directory(), desktop);
    // The stored path may have the system's separators, while Qt's own paths use forward slashes,
    // so it is turned round before comparing.
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), desktop);
    QVERIFY(filesIn(desktop).isEmpty()); // it chooses, it does not capture
    QVERIFY(reports.empty());
}

void TestWindow::nameFieldHoldsOneLine_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("name");
    QTest::newRow("line feed and tab") << "a\nb\tc" << "abc";
    QTest::newRow("Windows line end") << "shot\r\n" << "shot";
    // U+2028 and U+2029 break lines but do not belong to the control characters, so a filter that
    // looks for those alone would let them through.
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) << "ab";
    // Only the control characters go. The escape character is dropped but the printable [0m after
    // it stays, which gives xy[0mz, and U+0085 shows that the controls above ASCII count as well.
    QTest::newRow("other controls") << QString("x\x01y\x1b[0mz\x7f") + QChar(0x85) << "xy[0mz";
    QTest::newRow("chinese stays") << "截图\n一" << "截图一";
}

void TestWindow::nameFieldHoldsOneLine()
{
    QFETCH(QString, pasted);
    QFETCH(QString, name);
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.EditSnapName->setFocus();
    // Selects the name already there, so that the paste replaces it and the result is the pasted
    // text alone.
    form.EditSnapName->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    pressOnFocus(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.EditSnapName->text(), name);
    QCOMPARE(home.configValue("snapname"), name);

    // Typed: a control character a keyboard sends gets nowhere either, and the cursor
    // stays where the typing goes on.
    form.EditSnapName->end(false);
    for (const char *text : {"\t", "\x01", "\x1b", "\x7f"}) {
        // Sent as an unknown key that carries just the text. A real Tab or Escape key would be
        // handled as a key and might move the focus, and the filter on the text would not be put
        // to the test.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(form.EditSnapName, &key);
    }
    // An ordinary character typed after the refused ones must land at the end, which shows that
    // they did not move the cursor.
    QTest::keyClicks(form.EditSnapName, "9");
    QCOMPARE(form.EditSnapName->text(), name + "9");
    // A paste in the middle keeps the cursor after what was pasted.
    form.EditSnapName->setCursorPosition(1);
    QGuiApplication::clipboard()->setText("\n-\n");
    form.EditSnapName->paste();
    // With the name abc the field holds abc9 and the cursor is after the a. The paste keeps only
    // the dash, giving a-bc9 with the cursor at 2. Had the cursor been set by the length of the
    // raw text it would be at 4; had the text simply been set anew, at the end.
    QCOMPARE(form.EditSnapName->text(), QString(name + "9").insert(1, "-"));
    QCOMPARE(form.EditSnapName->cursorPosition(), 2);
    QCOMPARE(home.configValue("snapname"), form.EditSnapName->text());

    QVERIFY(captureAndWait(form));
    // The number follows the name directly, so a-bc9 is saved as a-bc91.jpg.
    QCOMPARE(filesIn(home.path()), QStringList{form.EditSnapName->text() + "1.jpg"});
    QVERIFY(reports.empty());
}

void TestWindow::storedNameWithLineBreaks()
{
    // Written by hand or by an older copy: the field takes one line of it, and stores that.
    TestHome home;
    // The doubled backslashes put a backslash and a letter into the file, an escape inside the
    // value. A real line break there would end the entry after the a.
    home.writeConfig("[General]\nsnapname=a\\nb\\tc\njishu=4\n");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(form.EditSnapName->text(), QString("abc"));
    // The cleaned name is written back while the form is being built, before anyone edits the
    // field, so field and store agree from the start.
    QCOMPARE(home.configValue("snapname"), QString("abc"));
    QVERIFY(captureAndWait(form));
    QCOMPARE(filesIn(home.path()), QStringList{"abc5.jpg"}); // the counter read after the name
    QVERIFY(reports.empty());
}

void TestWindow::longSavedPathIsShortenedInTheMiddle()
{
    TestHome home;
    // Six folders of 25 letters each, with their slashes, and pics make 160 characters below the
    // home folder, far more than the label can show.
    const QString folder = home.makeSaveFolder(QString("a-rather-long-folder-name/").repeated(6) + "pics");
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    const QString saved = QDir::toNativeSeparators(folder + "/kxshot1.jpg");
    QVERIFY(QFile::exists(saved));
    const QString shown = form.Label2->text();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown)); // "…"
    QVERIFY(shown.endsWith("kxshot1.jpg"));
    // Together with the check on the file name this fixes where the ellipsis may stand: the start
    // of the path and the whole file name survive, and what is left out lies between them.
    QVERIFY(shown.startsWith(saved.left(4)));
    QVERIFY(form.Label2->fontMetrics().horizontalAdvance(shown) <= form.Label2->contentsRect().width());
    QCOMPARE(form.Label2->toolTip(), saved);

    // A short one is shown whole.
    form.DirectoryListBox1->setDirectory(home.path());
    QVERIFY(captureAndWait(form));
    // The number goes on from the last capture although the folder is a different one, so the
    // first picture saved here is kxshot2.
    QCOMPARE(form.Label2->text(), QDir::toNativeSeparators(home.path() + "/kxshot2.jpg"));
    QCOMPARE(form.Label2->toolTip(), form.Label2->text());
}

void TestWindow::formatListAndTheLineBelow_data()
{
    QTest::addColumn<QByteArray>("stored");
    // An empty value leaves just the section header in the file, so the form has to fall back on
    // its default format.
    QTest::newRow("nothing stored") << QByteArray();
    QTest::newRow("png stored") << QByteArray("format=png\n");
    QTest::newRow("both stored") << QByteArray("format=both\n");
}

void TestWindow::formatListAndTheLineBelow()
{
    QFETCH(QByteArray, stored);
    TestHome home;
    home.writeConfig("[General]\n" + stored);
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QComboBox *list = form.ComboFormat;
    // In the left column, clear of the folder list.
    QVERIFY(list->geometry().right() < form.DirectoryListBox1->x());
    QVERIFY(list->x() == form.ButtonDesktop->x());
    // Compares the line with the text meant for the format, and also checks that JPEG and PNG are
    // named exactly when that format writes them. The second part keeps a wrong text from passing
    // just because both sides come from the same function.
    const auto says = [&](SaveFormat::Format format) {
        const QString line = form.Label2->text();
        return line == CaptureStatusLine::idleText(format) && line.contains("JPEG") == SaveFormat::writesJpeg(format)
            && line.contains("PNG") == SaveFormat::writesPng(format);
    };
    QVERIFY2(says(SaveFormat::stored()), qPrintable(form.Label2->text()));
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        // Each text whole in the closed list, where the style draws it.
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.currentText = list->currentText();
        // The edit field is the part of the closed list the style leaves for text, without the
        // frame and the arrow. Measuring against the whole width would miss a text that runs under
        // the arrow.
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        QVERIFY2(list->fontMetrics().horizontalAdvance(list->currentText()) <= field.width(),
                 qPrintable(QString("%1: %2 pixels in %3").arg(list->currentText())
                                .arg(list->fontMetrics().horizontalAdvance(list->currentText())).arg(field.width())));
        const auto format = SaveFormat::Format(list->currentData().toInt());
        QVERIFY2(says(format), qPrintable(form.Label2->text()));
    }
    // After a capture the line has its path, whatever is chosen then.
    QVERIFY(captureAndWait(form));
    const QString saved = form.Label2->text();
    // The loop left the list on its last entry, so this is a real change of choice and would bring
    // the idle text back if the line still followed the list.
    list->setCurrentIndex(0);
    QCOMPARE(form.Label2->text(), saved);
    QVERIFY(reports.empty());
}

void TestWindow::dragTheScreenshotOut()
{
    TestHome home;
    // PNG loses nothing, so the dragged pixels can be compared exactly with those read back from
    // the file. JPEG would change them slightly.
    home.writeConfig("[General]\nformat=png\n");
    ReportRecorder reports;
    DragRecorder drags;
    QList<QUrl> opened;
    DesktopOpener::setHook([&](const QUrl &url) { opened << url; return true; });
    // A failed check returns from the test at once, so the hook is cleared by a guard and not by a
    // last line. The guard is declared after the list the hook writes to, and so runs before that
    // list is gone.
    const auto restore = qScopeGuard([] { DesktopOpener::setHook({}); });
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint far(3 * QApplication::startDragDistance(), 0);

    // Nothing shown, nothing to drag.
    dragOn(form.Image1, {far});
    QVERIFY(drags.all().isEmpty());

    // A saved screenshot: its file, and the very pixels it holds; copied, never moved.
    QVERIFY(captureAndWait(form));
    const QString saved = home.path() + "/kxshot1.png";
    dragOn(form.Image1, {far});
    QCOMPARE(drags.all().size(), 1);
    QCOMPARE(drags.last().urls, QList<QUrl>{QUrl::fromLocalFile(saved)});
    QCOMPARE(drags.last().actions, Qt::DropActions(Qt::CopyAction));
    // The simulated screen is 480x360 when no size is asked for, larger than the preview's box, so
    // this tells the full picture from the scaled one.
    QCOMPARE(drags.last().image.size(), QSize(480, 360));
    QCOMPARE(rgb32(drags.last().image), rgb32(QImage(saved)));
    QVERIFY(!drags.last().pixmap.isEmpty());
    QVERIFY(QFile::exists(saved));

    // A double click still opens the file, and drags nothing.
    const QPoint at(40, 40);
    // A double click reaches a widget as press, release, double click, release, so the other three
    // events are sent around mouseDClick. All are at the same point, which gives a drag no
    // distance to start from.
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, at);
    QTest::mouseDClick(form.Image1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, at);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(saved)});
    QCOMPARE(drags.all().size(), 1);

    // Its file gone since: the pixels still go.
    QVERIFY(QFile::remove(saved));
    dragOn(form.Image1, {far});
    QCOMPARE(drags.all().size(), 2);
    // The file is looked for when the drag starts, not remembered from the save: an address that
    // leads nowhere must not be handed over.
    QVERIFY(drags.last().urls.isEmpty());
    QCOMPARE(rgb32(drags.last().image), rgb32(form.Image1->picture()));

    // An unsaved screen: its pixels only.
    {
        SimulatedHandheld sim({{"KXSIM_WIDTH", "300"}, {"KXSIM_HEIGHT", "200"}});
        // This name leads out of the save folder and is refused, which gives a picture that is
        // shown but has no file. The size differs from the earlier captures, so an old picture
        // dragged by mistake would be noticed.
        form.EditSnapName->setText("../escape");
        QVERIFY(captureAndWait(form));
    }
    QVERIFY(reports.last().text.contains("Cannot create file"));
    dragOn(form.Image1, {far});
    QCOMPARE(drags.all().size(), 3);
    QVERIFY(drags.last().urls.isEmpty());
    QCOMPARE(drags.last().image.size(), QSize(300, 200));
    QCOMPARE(rgb32(drags.last().image), rgb32(form.Image1->picture()));
}

void TestWindow::dragStartsPastTheDragDistance_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<bool>("dragged");
    const int d = QApplication::startDragDistance();
    const int left = Qt::LeftButton;
    QTest::newRow("just short") << left << QList<QPoint>{{d - 1, 0}} << false;
    QTest::newRow("just past") << left << QList<QPoint>{{d, 0}} << true;
    // The two parts add up to exactly d, but the straight line is shorter: with d at 10 it is 5
    // and 5, a line of about 7. The drag must therefore go by the sum of both directions, as
    // manhattanLength() does.
    QTest::newRow("up and left") << left << QList<QPoint>{{-(d - d / 2), -(d / 2)}} << true;
    // With d at 10 the offsets are 9, 1 and 9 from the press, each too short, though the pointer
    // travels much further in all. The distance counts from the press, not along the way.
    QTest::newRow("short, and back") << left << QList<QPoint>{{d - 1, 0}, {0, 1}, {1 - d, 0}} << false;
    // The first two steps are too short and the last reaches 9 + 1 = 10. The press point must be
    // kept over the moves, since no single step is measured from the one before.
    QTest::newRow("in small steps") << left << QList<QPoint>{{1, 0}, {2, 0}, {d - 1, 1}} << true;
    QTest::newRow("right button") << int(Qt::RightButton) << QList<QPoint>{{3 * d, 0}} << false;
}

void TestWindow::dragStartsPastTheDragDistance()
{
    QFETCH(int, button);
    QFETCH(QList<QPoint>, moves);
    QFETCH(bool, dragged);
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(captureAndWait(form));
    DragRecorder drags;
    dragOn(form.Image1, moves, Qt::MouseButton(button));
    QCOMPARE(drags.all().size(), dragged ? 1 : 0);
    // One press, one drag, however far the pointer goes on.
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, {10, 10});
    // Thirty-eight moves from one press, most of them past the drag distance, may give one drag in
    // all. This also shows that the press before, whether it dragged or not, left nothing behind
    // that stops or doubles the next.
    for (int x = 10; x < 200; x += 5)
        QTest::mouseMove(form.Image1, {x, 10});
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, {200, 10});
    QCOMPARE(drags.all().size(), dragged ? 2 : 1);
    QVERIFY(reports.empty());
}

void TestWindow::noDragWhileCapturing()
{
    TestHome home;
    ReportRecorder reports;
    DragRecorder drags;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A first picture has to be on show, otherwise the drag below would be refused because the
    // preview is empty and not because a capture is running.
    QVERIFY(captureAndWait(form));
    const QPoint far(3 * QApplication::startDragDistance(), 0);
    {
        SimulatedHandheld slow({{"KXSIM_DELAY_MS", "1500"}});
        QSignalSpy ended(&form, &TForm_Main::captureEnded);
        QTest::mouseClick(form.ButtonSnap, Qt::LeftButton);
        QVERIFY(form.isCapturing());
        dragOn(form.Image1, {far});
        QVERIFY(form.isCapturing());
        QVERIFY(drags.all().isEmpty());
        // The wait stands inside the block so that the simulated delay outlasts the capture it was
        // made for.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    }
    dragOn(form.Image1, {far});
    QCOMPARE(drags.all().size(), 1);
    QCOMPARE(drags.last().urls, QList<QUrl>{QUrl::fromLocalFile(home.path() + "/kxshot2.jpg")});
    QVERIFY(reports.empty());
}

void TestWindow::autoCopy()
{
    TestHome home;
    home.writeConfig("[General]\nformat=png\n");
    ReportRecorder reports;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The null check is needed because two null images compare equal: with an empty clipboard and
    // a missing file the comparison alone would pass.
    const auto copiedIs = [&](const QString &file) {
        const QImage copied = clipboard->image();
        return !copied.isNull() && rgb32(copied) == rgb32(QImage(file));
    };
    {
        // Off unless chosen: the clipboard is the user's.
        TForm_Main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.CheckAutoCopy->isChecked());
        clipboard->setText("the user's own");
        QVERIFY(captureAndWait(form));
        QCOMPARE(clipboard->text(), QString("the user's own"));
        QVERIFY(clipboard->image().isNull());
        // Being off is the default and is not written down; a value appears once the user clicks
        // the box.
        QVERIFY(!home.hasConfigValue("autocopy"));

        QTest::mouseClick(form.CheckAutoCopy, Qt::LeftButton);
        QVERIFY(form.CheckAutoCopy->isChecked());
        QCOMPARE(home.configValue("autocopy"), QString("1"));
        QVERIFY(captureAndWait(form));
        // The whole screen, pixel for pixel as saved, not the preview's smaller copy.
        QCOMPARE(clipboard->image().size(), QSize(480, 360));
        QVERIFY(copiedIs(home.path() + "/kxshot2.png"));
    }
    {
        // Remembered; a screen that is not saved is not copied, and is once saved.
        TForm_Main form;
        form.show();
        QVERIFY(form.CheckAutoCopy->isChecked());
        {
            SimulatedHandheld sim({{"KXSIM_WIDTH", "320"}, {"KXSIM_HEIGHT", "240"}});
            QVERIFY(captureAndWait(form));
        }
        QVERIFY(copiedIs(home.path() + "/kxshot3.png"));
        {
            SimulatedHandheld sim({{"KXSIM_WIDTH", "300"}, {"KXSIM_HEIGHT", "200"}});
            form.EditSnapName->setText("../escape");
            QVERIFY(captureAndWait(form));
        }
        QVERIFY(reports.last().text.contains("Cannot create file"));
        // The clipboard keeps the last saved screenshot when a save fails, instead of being
        // emptied or given the unsaved picture.
        QVERIFY(copiedIs(home.path() + "/kxshot3.png"));
        form.EditSnapName->setText("kxshot");
        const QString other = home.makeFolder("other");
        form.DirectoryListBox1->setDirectory(other);
        // Saves the 300x200 picture still on show, without a new capture, now that name and folder
        // can be written. The copy is made at this point, so it follows the save and not the
        // capture.
        form.saveShownScreenshot();
        // Number 1, though kxshot3 came before: after the name was changed and changed back the
        // count starts again.
        QCOMPARE(filesIn(other), QStringList{"kxshot1.png"});
        QCOMPARE(clipboard->image().size(), QSize(300, 200));
        QVERIFY(copiedIs(other + "/kxshot1.png"));

        // Off again: stored so, and nothing more copied.
        QTest::mouseClick(form.CheckAutoCopy, Qt::LeftButton);
        QCOMPARE(home.configValue("autocopy"), QString("0"));
        clipboard->setText("the user's own");
        QVERIFY(captureAndWait(form));
        QCOMPARE(clipboard->text(), QString("the user's own"));
    }
    // The one report is the refused name further up; neither copying nor the later save added
    // another.
    QCOMPARE(reports.all().size(), 1);
#ifndef Q_OS_WIN // Wine enforces no access rights on registry keys
    // A store that takes nothing is told as the other choices' are.
    TForm_Main form;
    form.show();
    QFile::remove(home.configFile());
    // A folder under the config file's own name makes every write to it fail, whatever rights the
    // user running the tests has. The form is built before this, so it still starts from a
    // readable file.
    QVERIFY(QDir().mkpath(home.configFile()));
    QTest::mouseClick(form.CheckAutoCopy, Qt::LeftButton);
    QCOMPARE(reports.all().size(), 2);
    QVERIFY2(reports.last().text.endsWith("Failed to set data for 'autocopy'"), qPrintable(reports.last().text));
    // Takes the folder away again so that nothing stands in the config file's place. rmdir removes
    // it only when it is empty.
    QDir().rmdir(home.configFile());
#endif
}

// Makes a main() with a QApplication, which the widgets here need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
