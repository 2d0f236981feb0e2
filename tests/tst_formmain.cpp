/*
 * Checks the main window's layout, title, size, tab order, closing and error handling, then the
 * static helpers for centring and message punctuation, and the status line under the controls.
 * Every test that builds TForm_Main first makes a TestHome and then a ReportRecorder. The form's
 * constructor already reads the settings and may report an error, so both have to stand before it,
 * and they outlive it because locals are destroyed in reverse order. The status line is tested
 * without the window, on a bare label and a hand-driven clock, so its seconds need no real
 * waiting.
 */
#include "tests/support/manualclock.h"
#include "tests/support/testsupport.h"

#include "app/demonotice.h"
#include "common/kestrixerror.h"

#include "app/capturestatusline.h"
#include "app/deviceline.h"
#include "app/directorylistbox.h"
#include "app/drivecombobox.h"
#include "app/pathlabel.h"
#include "app/savedpathlabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills the
// table for its namesake, which then runs once per row. The columns are looked up by name and
// type, so an addColumn and its QFETCH have to change together.
class TestFormMain : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void tabOrderAndWindow();
    void centring_data();
    void centring();
    void fullStop_data();
    void fullStop();
    void guardedReportsEveryKind();
    void closeWithNothingToRemove();
    void errorInHandlerLeavesWindowWorking();
    void startupErrorKeepsDesignPosition();
    void statusLineCounts();
    void statusLineTexts_data();
    void statusLineTexts();
};

// An empty text does not mean the same for every kind. For a label it skips the comparison, as for
// LabelPath and Label2, whose text depends on the run; for the combo boxes, the list, the memo and
// the preview nothing compares it at all. A button or a line edit with an empty text here would
// have to be empty.
void TestFormMain::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("ButtonSnap") << "ButtonSnap" << "QPushButton" << QRect(48, 144, 75, 25) << "立即抓图";
    QTest::newRow("EditSnapName") << "EditSnapName" << "QLineEdit" << QRect(24, 40, 121, 21) << "kxshot";
    QTest::newRow("DriveComboBox1") << "DriveComboBox1" << "DriveComboBox" << QRect(176, 16, 145, 19) << "";
    QTest::newRow("DirectoryListBox1") << "DirectoryListBox1" << "DirectoryListBox" << QRect(176, 40, 145, 137) << "";
    QTest::newRow("ButtonDesktop") << "ButtonDesktop" << "QPushButton" << QRect(24, 104, 113, 25) << "抓图存到桌面";
    QTest::newRow("Memo1") << "Memo1" << "QPlainTextEdit" << QRect(16, 168, 17, 17) << "";
    // The trailing blanks belong to the expected text: the comparison is exact.
    QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(16, 16, 138, 13) << "设置抓取图片文件名          ";
    QTest::newRow("LabelPath") << "LabelPath" << "PathLabel" << QRect(8, 80, 138, 13) << "";
    QTest::newRow("Image1") << "Image1" << "PreviewImage" << QRect(336, 16, 240, 160) << "";
    QTest::newRow("Label2") << "Label2" << "SavedPathLabel" << QRect(24, 216, 532, 13) << "";
    QTest::newRow("ComboFormat") << "ComboFormat" << "QComboBox" << QRect(24, 172, 129, 19) << "";
    QTest::newRow("CheckAutoCopy") << "CheckAutoCopy" << "QCheckBox" << QRect(24, 195, 150, 17) << "抓图后自动复制到剪贴板";
}

// A fresh window is built for each row and never shown, so the geometry compared is what the
// constructor set. The class name comes from the meta-object, which tells a subclass such as
// PathLabel from a plain QLabel only if it declares Q_OBJECT.
void TestFormMain::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    QWidget *widget = form.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), geometry);
    // QAbstractButton covers both the push buttons and the check box.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(widget); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    // A check box's text whole, box and all, in the window's font.
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        QVERIFY2(box->sizeHint().width() <= geometry.width(),
                 qPrintable(QString("%1 pixels in %2").arg(box->sizeHint().width()).arg(geometry.width())));
    // Building the window with a fresh home must not report anything.
    QVERIFY(reports.empty());
}

void TestFormMain::tabOrderAndWindow()
{
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    // Before the first frame the selector holds the folder's volume; the others follow.
    const QString firstVolume = form.DriveComboBox1->currentText();
    // Where volumes have no drive letters, the selector holds a single entry until the window is
    // shown.
    if (!DriveComboBox::DriveLetters)
        QCOMPARE(form.DriveComboBox1->count(), 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The simulated handheld, which the tests embed, adds a line and 演示 to the title.
    const int demo = DemoNotice::isSimulatedHandheld(LoaderRun::embeddedLoader()) ? DemoNotice::Height : 0;
    // demo serves twice: as the yes or no for the title, and as the height the notice adds to the
    // window. It is 0 without the simulated handheld, leaving 587 by 235.
    QCOMPARE(form.windowTitle(), QString(demo ? "BlackBerry 屏幕抓图工具（演示）" : "BlackBerry 屏幕抓图工具"));
    QCOMPARE(form.size(), QSize(587, 235 + demo));
    // Equal limits are what make the window impossible to resize.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.Memo1->isVisible());
    QVERIFY(form.Image1->pixmap().isNull());
    QVERIFY(!form.Label2->text().isEmpty());
    // The icons come once the first frame is drawn.
    QTRY_VERIFY(!form.windowIcon().isNull());
    // The list filled after the first frame must be complete and must not have moved the selection
    // made before it. This has to come after the wait for the icon, since the count may still be 1
    // until then.
    QCOMPARE(form.DriveComboBox1->count(), DriveComboBox::mountedVolumes(QDir::currentPath()).size());
    QCOMPARE(form.DriveComboBox1->currentText(), firstVolume);
    for (int i = 0; i < form.DriveComboBox1->count(); ++i)
        QVERIFY(!form.DriveComboBox1->itemIcon(i).isNull());

    const QList<QWidget *> order{form.ButtonSnap, form.EditSnapName, form.DriveComboBox1,
                                 form.DirectoryListBox1, form.ButtonDesktop, form.ComboFormat, form.CheckAutoCopy,
                                 form.ButtonSeries, form.Image1,
                                 form.LabelDevice};
    // The next control of the window that Tab stops at.
    const auto nextTabStop = [&](QWidget *w) {
        // The focus chain also holds inner widgets, such as a list's viewport, and controls that
        // Tab skips; only direct children of the form that accept Tab count. The chain is a ring,
        // so the loop ends at the latest back at the widget it started from, as long as that one
        // qualifies.
        do
            w = w->nextInFocusChain();
        while (w->parentWidget() != &form || !(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    // The remainder closes the ring: after index 9, LabelDevice, the expected next stop is index
    // 0, ButtonSnap.
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(nextTabStop(order[i]), order[(i + 1) % order.size()]);
    // Memo1 comes after the format list but never takes focus; the preview, last,
    // takes it so the keyboard reaches its menu.
    QCOMPARE(form.Memo1->focusPolicy(), Qt::NoFocus);
}

// Each half is rounded down before the subtraction, and the rows pin that. For 1024 and 595 it
// gives 512 - 297 = 215, whereas halving the difference, 429 / 2, would give 214. A window larger
// than the screen gets a negative position; nothing clamps it to 0.
void TestFormMain::centring_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1024x768") << QSize(1024, 768) << QSize(595, 238) << QPoint(512 - 297, 384 - 119);
    QTest::newRow("odd sizes") << QSize(1365, 767) << QSize(593, 237) << QPoint(682 - 296, 383 - 118);
    QTest::newRow("narrower screen") << QSize(400, 300) << QSize(595, 238) << QPoint(200 - 297, 150 - 119);
    QTest::newRow("much smaller") << QSize(1, 1) << QSize(595, 238) << QPoint(-297, -119);
}

void TestFormMain::centring()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(TForm_Main::centredPosition(screen, window), expected);
}

// A full stop is added after a letter, a digit, a Chinese character or a full-width colon. It is
// not added after an ending that already closes the text, in either script, after a blank or a
// closing parenthesis, or to an empty message.
void TestFormMain::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "abc" << "abc.";
    QTest::newRow("full stop") << "abc." << "abc.";
    QTest::newRow("exclamation") << "abc!" << "abc!";
    QTest::newRow("blank") << "abc " << "abc ";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("digit") << "I/O error 3" << "I/O error 3.";
    QTest::newRow("closing parenthesis") << "x (y)" << "x (y)";
    QTest::newRow("chinese") << "不能抓图" << "不能抓图.";
    QTest::newRow("chinese full stop") << "不能抓图。" << "不能抓图。";
    QTest::newRow("chinese exclamation") << "不能抓图！" << "不能抓图！";
    QTest::newRow("chinese question") << "要抓图吗？" << "要抓图吗？";
    QTest::newRow("ellipsis") << "正在抓图…" << "正在抓图…";
    QTest::newRow("chinese colon") << "原因：" << "原因：.";
}

void TestFormMain::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Reports::withFullStop(message), shown);

    // The same rows go through the reporting calls too: an error gets the full stop, a message
    // does not.
    ReportRecorder reports;
    Reports::showError(nullptr, message);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().caption, QString("Kestrix 1.2"));
    QCOMPARE(reports.last().text, shown);

    Reports::showMessage(nullptr, message);
    QCOMPARE(reports.last().kind, Reports::Kind::Message);
    QCOMPARE(reports.last().text, message); // a message box shows its text as it is
}

// Reports::guarded must let no exception out, whatever its type. A KestrixError and a
// std::exception are reported with their text, closed by a full stop.
void TestFormMain::guardedReportsEveryKind()
{
    ReportRecorder reports;
    Reports::guarded(nullptr, [] { throw KestrixError("Cannot create file x"); });
    QCOMPARE(reports.last().text, QString("Cannot create file x."));
    Reports::guarded(nullptr, [] { throw std::runtime_error("boom"); });
    QCOMPARE(reports.last().text, QString("boom."));
    // A thrown int carries no text, yet it still makes a report, an empty one, which is why the
    // count below is 3.
    Reports::guarded(nullptr, [] { throw 42; });
    QCOMPARE(reports.last().text, QString());
    QCOMPARE(reports.all().size(), 3);
    // A handler that throws nothing adds no report.
    Reports::guarded(nullptr, [] {});
    QCOMPARE(reports.all().size(), 3);
}

void TestFormMain::closeWithNothingToRemove()
{
    TestHome home;
    ReportRecorder reports;
    {
        // The inner block destroys the form before the checks, so they also cover what its
        // destructor reports or leaves behind.
        TForm_Main form;
        form.show();
        QVERIFY(form.close());
    }
    QVERIFY(reports.empty());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestFormMain::errorInHandlerLeavesWindowWorking()
{
#ifdef Q_OS_WIN
    QSKIP("Wine enforces no access rights on registry keys, so no write can be made to fail");
#endif
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    // The settings file turned into a folder: the name field's write fails.
    QFile::remove(home.configFile());
    // A folder now stands where the settings file belongs, so it cannot be written. The file has
    // to go first, because mkpath cannot make a folder over it.
    QDir().mkpath(home.configFile());
    QTest::keyClick(form.EditSnapName, Qt::Key_A);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QVERIFY2(reports.last().text.startsWith("设置没能写入配置文件 ")
                 && reports.last().text.endsWith("Failed to set data for 'snapname'"),
             qPrintable(reports.last().text));

    // The window goes on taking input.
    QDir().rmdir(home.configFile());
    // The first letter stayed in the field although its write failed. This second write succeeds
    // and stores the whole name, so the "a" is not lost either, and the report count stays at 1.
    QTest::keyClick(form.EditSnapName, Qt::Key_B);
    QCOMPARE(form.EditSnapName->text(), QString("kxshotab"));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(home.configValue("snapname"), QString("kxshotab"));
}

void TestFormMain::startupErrorKeepsDesignPosition()
{
    TestHome home;
    // QSettings reads @ByteArray(ab) as a byte array, not a string, which makes the stored type
    // wrong for the name.
    home.writeConfig("[General]\nsnapname=@ByteArray(ab)\njishu=12\n");
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, QString("Invalid data type for 'snapname'"));
    // After the failed start the window stays at DesignPosition, and the counter is 0 although the
    // file says jishu=12.
    QCOMPARE(form.pos(), TForm_Main::DesignPosition);
    QCOMPARE(form.counter(), 0);
}

void TestFormMain::statusLineCounts()
{
    SavedPathLabel label;
    // The width matters: it decides below how much of a long path fits.
    label.resize(532, 13);
    ManualClock clock;
    CaptureStatusLine line(&label, nullptr, &clock);
    line.showRunning();
    // No seconds for a moment, then each whole second as it comes.
    const QList<QPair<qint64, QString>> counts{{0, "正在抓图…"},
                                               {999, "正在抓图…"},
                                               {1, "正在抓图… 1 秒（按 Esc 取消）"},
                                               {999, "正在抓图… 1 秒（按 Esc 取消）"},
                                               {1, "正在抓图… 2 秒（按 Esc 取消）"},
                                               {57000, "正在抓图… 59 秒（按 Esc 取消）"}};
    for (const auto &[ms, text] : counts) {
        clock.advance(ms);
        QCOMPARE(label.text(), text);
    }
    // Asking for the password stops the count; the next run counts afresh.
    line.showAskingPassword();
    QVERIFY(!line.isCounting());
    QCOMPARE(label.text(), QString("正在等待输入设备密码…"));
    clock.advance(5000);
    QCOMPARE(label.text(), QString("正在等待输入设备密码…"));
    // The 5 seconds spent at the password prompt are not carried over: one second after this call
    // the line says 1.
    line.showRunning();
    QCOMPARE(label.text(), QString("正在抓图…"));
    clock.advance(1000);
    QCOMPARE(label.text(), QString("正在抓图… 1 秒（按 Esc 取消）"));
    line.showAskingDevice();
    QVERIFY(!line.isCounting());
    QCOMPARE(label.text(), QString("正在等待选择设备…"));
    line.showRunning();
    // A text too long for the line loses letters in its middle; the tooltip has it whole.
    const QString folder = "/" + QString("very-long-folder-name/").repeated(20);
    line.showEnded(CaptureStatusLine::Ending::Cancelled, CaptureStatusLine::shownText(folder + "kxshot9.jpg", false));
    QVERIFY(label.text().startsWith("已取消抓图。预览仍是上一张："));
    // U+2026 is the ellipsis. The sentence in front of the path has none, so finding one proves
    // that the text was shortened.
    QVERIFY(label.text().contains(QChar(0x2026)));
    QVERIFY(label.text().endsWith("kxshot9.jpg"));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width());
    QCOMPARE(label.toolTip(), "已取消抓图。预览仍是上一张：" + QDir::toNativeSeparators(folder + "kxshot9.jpg"));
    line.showSaved("/pics/kxshot1.jpg");
    QVERIFY(!line.isCounting());
    QCOMPARE(label.text(), QDir::toNativeSeparators("/pics/kxshot1.jpg"));
    // A series' slow shot counts as a capture does; its wait for the next one does not.
    line.showSeriesShot(2, 3);
    QCOMPARE(label.text(), QString("第 2/3 张：正在抓图…（按 Esc 停止）"));
    // One step of 5 seconds shows 5 at once; the seconds come from the time elapsed, not from the
    // number of ticks.
    clock.advance(5000);
    QCOMPARE(label.text(), QString("第 2/3 张：正在抓图… 5 秒（按 Esc 停止）"));
    // The 4 is the caller's number. The line does not count it down itself: it still says 4 after
    // 3 more seconds.
    line.showSeriesWaiting(2, 3, 4);
    clock.advance(3000);
    QCOMPARE(label.text(), QString("第 2/3 张，下一张 4 秒后（按 Esc 停止）"));
    line.showRunning();
    clock.advance(1000);
    QCOMPARE(label.text(), QString("正在抓图… 1 秒（按 Esc 取消）"));
}

// A saved path is named in the text. With no path, the unsaved flag chooses the wording for an
// unsaved picture, and with neither the text ends after its first sentence.
void TestFormMain::statusLineTexts_data()
{
    using Ending = CaptureStatusLine::Ending;
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("savedPath");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<QString>("text");
    // The expected path uses the platform's separators, as the label does, so the row holds on
    // Windows too.
    const QString path = QDir::toNativeSeparators("/pics/kxshot3.jpg");
    QTest::newRow("cancelled, a saved one shown") << Ending::Cancelled << "/pics/kxshot3.jpg" << false
                                                  << "已取消抓图。预览仍是上一张：" + path;
    QTest::newRow("cancelled, nothing shown") << Ending::Cancelled << "" << false << "已取消抓图。";
    QTest::newRow("failed, an unsaved one shown") << Ending::Failed << "" << true
                                                  << "这次没有抓到图。预览仍是上一张：未保存的截图";
    QTest::newRow("failed, nothing shown") << Ending::Failed << "" << false << "这次没有抓到图。";
}

void TestFormMain::statusLineTexts()
{
    QFETCH(CaptureStatusLine::Ending, ending);
    QFETCH(QString, savedPath);
    QFETCH(bool, unsaved);
    QFETCH(QString, text);
    QCOMPARE(CaptureStatusLine::endedText(ending, CaptureStatusLine::shownText(savedPath, unsaved)), text);
    QCOMPARE(CaptureStatusLine::runningText(999), QString("正在抓图…"));
    // 61500 ms is cut down to 61 whole seconds, and they are not split into minutes.
    QCOMPARE(CaptureStatusLine::runningText(61500), QString("正在抓图… 61 秒（按 Esc 取消）"));
}

// The class is declared in a .cpp file, so the moc output has to be included at the end, after the
// class definition it refers to.
QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
