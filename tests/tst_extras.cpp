#include "testsupport.h"

#include "desktopopener.h"
#include "loaderrun.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

namespace {

const QString Adapter = QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter");
const QString FakeLoader = QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fixtures/bjavaloader");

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

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestExtras : public QObject
{
    Q_OBJECT

private slots:
    void detailsHoldThisCapturesOutput();
    void detailsAreTheLastPartOfALongOutput();
    void disclosureIsLabelledInChinese();
    void screenshotMenu();
    void adapter_data();
    void adapter();
    void captureThroughTheAdapter();
};

void TestExtras::detailsHoldThisCapturesOutput()
{
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.last().text, QString("不能抓图，也许 usb 线没连接好！"));
    QVERIFY(reports.last().details.contains("Error: no device connected (USB)"));
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "invalid"}});
        QVERIFY(captureAndWait(form));
    }
    QCOMPARE(reports.last().text, QString("Bitmap image is not valid."));
    QVERIFY(reports.last().details.contains("Taking screenshot"));
    QVERIFY(!reports.last().details.contains("no device connected"));

    // A file that cannot be written carries the details too; the hidden log keeps everything.
    form.EditSnapName->setText("no/such/folder/x");
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.last().text.startsWith("Cannot create file"));
    QVERIFY(reports.last().details.contains("Screenshot saved to"));
    QVERIFY(form.Memo1->toPlainText().contains("no device connected"));
    QCOMPARE(reports.all().size(), 3);
}

void TestExtras::detailsAreTheLastPartOfALongOutput()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_MODE", "flood"}, {"KXSIM_FLOOD_BYTES", "300000"}});
    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start();
    QVERIFY(finished.wait(30000));
    const QString text = run.outputText();
    QVERIFY(text.toUtf8().size() <= LoaderRun::OutputTailBytes);
    QVERIFY(text.toUtf8().size() > LoaderRun::OutputTailBytes - 100);
    QVERIFY(text.contains("Screenshot saved to"));
    QVERIFY(!text.contains("Connecting to device"));

    // Not UTF-8: the system's 8-bit encoding; UTF-8 as it is.
    QCOMPARE(LoaderRun::decodeOutput("设备"), QString("设备"));
    QCOMPARE(LoaderRun::decodeOutput("caf\xe9"), QString::fromLocal8Bit("caf\xe9"));
}

void TestExtras::disclosureIsLabelledInChinese()
{
    const auto box = Reports::makeBox(nullptr, {Reports::Kind::Message, "Kestrix 1.2", "text", "loader output"});
    box->show();
    QStringList labels;
    for (QAbstractButton *button : box->buttons())
        labels << button->text();
    QVERIFY2(labels.contains("显示详细信息"), qPrintable(labels.join('|')));
    QCOMPARE(box->detailedText(), QString("loader output"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->buttons().size(), 2); // OK and the disclosure

    const auto plain = Reports::makeBox(nullptr, {Reports::Kind::Error, "Kestrix 1.2", "text", ""});
    QCOMPARE(plain->buttons().size(), 1);
    QCOMPARE(plain->icon(), QMessageBox::Critical);
    QCOMPARE(plain->windowTitle(), QString("Kestrix 1.2"));
}

void TestExtras::screenshotMenu()
{
    TestHome home;
    ReportRecorder reports;
    QList<QUrl> opened;
    DesktopOpener::setHook([&](const QUrl &url) { opened << url; return true; });
    TForm_Main form;

    bool all = false, none = false;
    std::unique_ptr<QMenu> before(form.makeScreenshotMenu(&form));
    QCOMPARE(menuTexts(before.get(), &all, &none), (QStringList{"复制图片", "打开图片", "打开所在文件夹"}));
    QVERIFY(none);
    QVERIFY(form.Image1->contextMenuPolicy() == Qt::CustomContextMenu);
    QVERIFY(form.Label2->contextMenuPolicy() == Qt::CustomContextMenu);
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    QVERIFY(opened.isEmpty());

    QVERIFY(captureAndWait(form));
    const QString saved = home.path() + "/kxshot1.jpg";
    std::unique_ptr<QMenu> menu(form.makeScreenshotMenu(&form));
    menuTexts(menu.get(), &all, &none);
    QVERIFY(all);

    menuAction(menu.get(), "复制图片")->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage source = form.Image1->pixmap().toImage();
    QCOMPARE(copied.size(), QSize(480, 360));
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), source.convertToFormat(QImage::Format_RGB32));

    menuAction(menu.get(), "打开图片")->trigger();
    menuAction(menu.get(), "打开所在文件夹")->trigger();
    QTest::mouseDClick(form.Image1, Qt::LeftButton);
    QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(saved), QUrl::fromLocalFile(home.path()),
                                  QUrl::fromLocalFile(saved)}));

    // A desktop that cannot open it says so.
    DesktopOpener::setHook([](const QUrl &) { return false; });
    menuAction(menu.get(), "打开图片")->trigger();
    QCOMPARE(reports.last().text, QString("Cannot open file %1.").arg(QDir::toNativeSeparators(saved)));
    DesktopOpener::setHook({});

    // Keyboard users: the preview takes focus by Tab and the menu key opens the menu.
    QVERIFY(form.Image1->focusPolicy() & Qt::TabFocus);
    QSignalSpy requested(form.Image1, &QWidget::customContextMenuRequested);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), form.Image1->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(form.Image1, &key);
    QCOMPARE(requested.count(), 1);
    for (QMenu *open : form.Image1->findChildren<QMenu *>())
        open->close();
}

void TestExtras::adapter_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("loaderArgs"); // with FILE for the bitmap path
    QTest::addColumn<QString>("said");

    QTest::newRow("success") << QByteArray("ok") << QByteArray() << 0 << true << QStringList{"screenshot", "FILE"} << "";
    QTest::newRow("with a PIN") << QByteArray("ok") << QByteArray("2a5c3F10") << 0 << true
                                << QStringList{"-p", "2a5c3F10", "screenshot", "FILE"} << "";
    QTest::newRow("usage and exit 0") << QByteArray("usage") << QByteArray() << 1 << false
                                      << QStringList{"screenshot", "FILE"} << "wrote no screenshot";
    QTest::newRow("error exit") << QByteArray("error") << QByteArray() << 1 << false
                                << QStringList{"screenshot", "FILE"} << "ended with exit status 1";
    QTest::newRow("PIN that is not one") << QByteArray("ok") << QByteArray("1; rm -rf ~") << 2 << false
                                         << QStringList{} << "must be hexadecimal";
}

void TestExtras::adapter()
{
#ifdef Q_OS_WIN
    QSKIP("the adapter is a shell script around the Linux bjavaloader");
#endif
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, pin);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QStringList, loaderArgs);
    QFETCH(QString, said);

    QTemporaryDir dir;
    // A path with a blank and a quote: it must reach the loader as one argument.
    const QString bitmap = dir.filePath("my snap's.bmp");
    const QString source = dir.filePath("source.bmp");
    QVERIFY(writeFile(source, SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "8"}, {"KXSIM_HEIGHT", "8"}})));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTRIX_BJAVALOADER", FakeLoader);
    env.insert("FAKE_BJAVALOADER_MODE", mode);
    env.insert("FAKE_BJAVALOADER_ARGS", dir.filePath("args"));
    env.insert("FAKE_BJAVALOADER_BITMAP", source);
    if (!pin.isEmpty())
        env.insert("KESTRIX_BJAVALOADER_PIN", pin);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Adapter, {"-u", "screenshot", bitmap});
    QVERIFY(process.waitForFinished(10000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QFileInfo::exists(bitmap), written);
    QVERIFY2(output.contains(said), qPrintable(output));

    const QStringList got = QString::fromLocal8Bit(readFile(dir.filePath("args"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(got, loaderArgs.replaceInStrings("FILE", bitmap));
}

void TestExtras::captureThroughTheAdapter()
{
#ifdef Q_OS_WIN
    QSKIP("the adapter is a shell script around the Linux bjavaloader");
#endif
    // The adapter embedded in place of the loader, the stand-in on PATH: a whole capture.
    TestHome home;
    const QString bin = home.makeFolder("bin");
    QVERIFY(QFile::copy(FakeLoader, bin + "/bjavaloader"));
    const QString source = home.path() + "/source.bmp";
    QVERIFY(writeFile(source, SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "320"}, {"KXSIM_HEIGHT", "240"}})));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    qputenv("FAKE_BJAVALOADER_BITMAP", source.toLocal8Bit());
    LoaderRun::setProgramSource(Adapter);

    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    LoaderRun::setProgramSource(SimulatedHandheld::program());
    qputenv("PATH", path);
    qunsetenv("FAKE_BJAVALOADER_BITMAP");
    QVERIFY2(reports.empty(), qPrintable(reports.last().text + reports.last().details));
    QCOMPARE(form.Image1->pixmap().size(), QSize(320, 240));
    QVERIFY(QFile::exists(home.path() + "/kxshot1.jpg"));
}

QTEST_MAIN(TestExtras)
#include "tst_extras.moc"
