#include "tests/support/testsupport.h"

#include "app/demonotice.h"
#include "capture/loader/loaderrun.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

namespace {

const QString PlainTitle = QStringLiteral("BlackBerry 屏幕抓图工具");

QByteArray loaderNamed(const QString &which)
{
    if (which == "simulated handheld")
        return readFile(SimulatedHandheld::program());
    if (which == "bjavaloader adapter")
        return readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter"));
    if (which == "fake bjavaloader")
        return readFile(QStringLiteral(KESTRIX_SOURCE_DIR "/tests/fixtures/bjavaloader"));
#ifdef KESTRIX_OTHER_LOADER
    if (which == "other program")
        return readFile(QStringLiteral(KESTRIX_OTHER_LOADER));
#endif
    return {};
}

} // namespace

// A window whose captures are made up says so; one with a real loader says nothing.
class TestDemoNotice : public QObject
{
    Q_OBJECT

private slots:
    void recognisesTheSimulatedHandheld_data();
    void recognisesTheSimulatedHandheld();
    void windowSaysWhatItCaptures();
    void realLoaderWindowIsPlain();
};

void TestDemoNotice::recognisesTheSimulatedHandheld_data()
{
    QTest::addColumn<QString>("loader");
    QTest::addColumn<bool>("simulated");
    QTest::newRow("simulated handheld") << "simulated handheld" << true;
    QTest::newRow("bjavaloader adapter") << "bjavaloader adapter" << false;
    QTest::newRow("fake bjavaloader") << "fake bjavaloader" << false;
#ifdef KESTRIX_OTHER_LOADER
    QTest::newRow("another Windows program") << "other program" << false;
#endif
    QTest::newRow("nothing embedded") << "none" << false;
}

void TestDemoNotice::recognisesTheSimulatedHandheld()
{
    QFETCH(QString, loader);
    QFETCH(bool, simulated);
    const QByteArray bytes = loaderNamed(loader);
    QVERIFY(loader == "none" || !bytes.isEmpty());
    QCOMPARE(DemoNotice::isSimulatedHandheld(bytes), simulated);
}

void TestDemoNotice::windowSaysWhatItCaptures()
{
    // A plain build embeds the simulated handheld; a packager's build (KESTRIX_LOADER) a
    // real loader. The window is marked exactly when its loader is the simulated handheld.
    const bool simulated = DemoNotice::isSimulatedHandheld(readFile(QStringLiteral(KESTRIX_LOADER_FILE)));
    QCOMPARE(DemoNotice::isSimulatedHandheld(LoaderRun::embeddedLoader()), simulated);
    TestHome home;
    ReportRecorder reports;
    TForm_Main form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *notice = form.findChild<QLabel *>("LabelDemo");
    if (!simulated) {
        QCOMPARE(form.windowTitle(), PlainTitle);
        QVERIFY(!notice);
        QCOMPARE(form.size(), TForm_Main::ClientSize);
        return;
    }

    QCOMPARE(form.windowTitle(), PlainTitle + "（演示）");
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), DemoNotice::text());
    QVERIFY(notice->text().contains("模拟手持设备"));
#ifdef Q_OS_WIN
    QVERIFY(notice->text().contains("安装程序") && notice->text().contains("JavaLoader.exe"));
#else
    // What a user can do: install the package, which brings the real loader.
    QVERIFY(notice->text().contains("安装 kestrix 软件包") && notice->text().contains("bjavaloader"));
    QVERIFY(!notice->text().contains("嵌入") && !notice->text().contains("适配器"));
#endif
    // A band of its own under the controls, across the window, its text on one line.
    QCOMPARE(form.size(), TForm_Main::ClientSize + QSize(0, DemoNotice::Height));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(notice->geometry(), QRect(0, TForm_Main::ClientSize.height(), TForm_Main::ClientSize.width(), DemoNotice::Height));
    for (QWidget *control : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (control != notice && control->isVisible())
            QVERIFY2(!control->geometry().intersects(notice->geometry()), qPrintable(control->objectName()));
    QVERIFY(QFontMetrics(notice->font()).horizontalAdvance(notice->text()) <= notice->width());

    // A capture leaves it there: the saved path goes to its own line.
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), DemoNotice::text());
    QVERIFY(form.windowTitle().contains("演示"));
}

void TestDemoNotice::realLoaderWindowIsPlain()
{
    QWidget window;
    window.setWindowTitle(PlainTitle);
    window.setFixedSize(TForm_Main::ClientSize);
    for (const char *loader : {"bjavaloader adapter", "fake bjavaloader", "none"}) {
        QVERIFY(!DemoNotice::addTo(&window, loaderNamed(loader)));
        QCOMPARE(window.windowTitle(), PlainTitle);
        QCOMPARE(window.size(), TForm_Main::ClientSize);
        QVERIFY(!window.findChild<QLabel *>());
    }
}

QTEST_MAIN(TestDemoNotice)
#include "tst_demonotice.moc"
