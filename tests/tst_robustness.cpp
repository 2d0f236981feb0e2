#include "testsupport.h"

#include "directorylistbox.h"
#include "loaderrun.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <csetjmp>
#include <csignal>
#include <jpeglib.h>
#include <sys/mount.h>

namespace {

struct JpegErrors
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The whole file decodes, without libjpeg noticing anything missing.
bool completeJpeg(const QString &path)
{
    const QByteArray bytes = readFile(path);
    if (bytes.isEmpty())
        return false;
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegErrors *>(c->err)->jump, 1); };
    err.pub.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            ++c->err->num_warnings;
    };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // libjpeg's own pool: nothing with a destructor may live across the longjmp.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_finish_decompress(&cinfo);
    const bool clean = err.pub.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

// A window that captures in a loop, in a process of its own, saving into the folder
// the test home's settings name.
void startCaptureLoop(QProcess &child, const char *width, const char *height)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KXSIM_WIDTH", width);
    env.insert("KXSIM_HEIGHT", height);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KESTRIX_CAPTURE_LOOP));
}

// Every saved screenshot of the folder is a whole JPEG; gives the highest number.
int checkSavedFiles(const QString &folder, bool *allComplete)
{
    int highest = 0;
    *allComplete = true;
    for (const QString &name : QDir(folder).entryList({"kxshot*.jpg"}, QDir::Files)) {
        if (!completeJpeg(folder + "/" + name)) {
            qWarning("incomplete: %s", qPrintable(name));
            *allComplete = false;
        }
        highest = std::max(highest, name.mid(6).chopped(4).toInt());
    }
    return highest;
}

// A small tmpfs over a folder of the test home, for as long as the object lives.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, unsigned long flags, const char *options)
        : m_folder(folder),
          m_mounted(::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", flags, options) == 0)
    {
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_folder.toLocal8Bit().constData(), MNT_DETACH); // even while something is inside
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted;
};

} // namespace

class TestRobustness : public QObject
{
    Q_OBJECT

private slots:
    void killedCaptureLeavesNoPartialFile();
    void twoCopiesAtOnce();
    void cacheThatRunsNoPrograms();
    void fullFileSystem();
    void damagedSettingsFile_data();
    void damagedSettingsFile();
};

void TestRobustness::killedCaptureLeavesNoPartialFile()
{
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QRandomGenerator random(20261222);
    int kills = 0;
    for (int i = 0; i < 12; ++i) {
        // A large screen makes every stage of a capture long enough to be hit.
        QProcess child;
        startCaptureLoop(child, "1600", "1200");
        QVERIFY(child.waitForStarted());
        QTest::qWait(50 + int(random.bounded(400)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ++kills;

        bool complete = false;
        const int highest = checkSavedFiles(pics, &complete);
        QVERIFY(complete);
        // The settings still load, and the counter never falls behind a saved file.
        ReportRecorder reports;
        TForm_Main form;
        QVERIFY2(reports.empty(), qPrintable(reports.last().text));
        QVERIFY(form.counter() >= highest);
        QCOMPARE(form.DirectoryListBox1->directory(), pics);
    }
    QCOMPARE(kills, 12);
    QVERIFY(!QDir(pics).entryList({"kxshot*.jpg"}, QDir::Files).isEmpty());
}

void TestRobustness::twoCopiesAtOnce()
{
    // Two windows capture into one folder and write one settings file as fast as they can.
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        startCaptureLoop(*p, "64", "48");
        QVERIFY(p->waitForStarted());
    }
    QTRY_VERIFY_WITH_TIMEOUT(QDir(pics).entryList({"kxshot*.jpg"}, QDir::Files).size() >= 40, 30000);
    for (QProcess *p : {&first, &second}) {
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(10000));
    }
    bool complete = false;
    checkSavedFiles(pics, &complete);
    QVERIFY(complete);
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QCOMPARE(form.DirectoryListBox1->directory(), pics);
    QVERIFY(form.counter() > 0);
}

void TestRobustness::cacheThatRunsNoPrograms()
{
    TestHome home;
    const QString cache = home.makeFolder("cache");
    const TmpfsMount noexec(cache, MS_NOEXEC, "size=1m");
    if (!noexec.mounted())
        QSKIP("cannot mount a noexec tmpfs here (needs root and a mount namespace that allows it)");

    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start();
    QVERIFY(run.workFolder().startsWith(home.path() + "/runtime/kestrix/"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().value<LoaderRun::Outcome>(), LoaderRun::Outcome::BitmapReady);
}

void TestRobustness::fullFileSystem()
{
    TestHome home;
    const QString small = home.makeFolder("small");
    const TmpfsMount tiny(small, 0, "size=16k");
    if (!tiny.mounted())
        QSKIP("cannot mount a small tmpfs here (needs root and a mount namespace that allows it)");

    ReportRecorder reports;
    TForm_Main form;
    form.DirectoryListBox1->setDirectory(small);
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, QString("Cannot create file %1.").arg(small + "/kxshot1.jpg"));
    QCOMPARE(filesIn(small), QStringList()); // not even the temporary file
    QVERIFY(form.ButtonSnap->isEnabled());

    // The program goes on: the next capture elsewhere is saved.
    form.DirectoryListBox1->setDirectory(home.path());
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QVERIFY(QFile::exists(home.path() + "/kxshot2.jpg"));
}

void TestRobustness::damagedSettingsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("report"); // empty: none
    QTest::addColumn<QString>("name");

    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x12garbage\n[[[\n=\n\x01", 19) << "" << "kxshot";
    QTest::newRow("cut in a group name") << QByteArray("[Gen") << "" << "kxshot";
    QTest::newRow("cut in a key") << QByteArray("[General]\nsnapname=ab\njis") << "" << "ab";
    QTest::newRow("cut in a value") << QByteArray("[General]\nsnapname=ab\njishu=") << "'' is not a valid integer value." << "ab";
    QTest::newRow("cut in a folder") << QByteArray("[General]\nsnappath=/nonexistent/fold") << "No such file or directory (/nonexistent/fold)" << "kxshot";
    QTest::newRow("empty file") << QByteArray() << "" << "kxshot";
}

void TestRobustness::damagedSettingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, report);
    QFETCH(QString, name);

    TestHome home;
    home.writeConfig(content);
    ReportRecorder reports;
    TForm_Main form;
    QCOMPARE(reports.empty() ? QString() : reports.last().text, report);
    QCOMPARE(form.EditSnapName->text(), name);

    // The store still takes writes: the damaged file is replaced by a clean one.
    reports.clear();
    form.EditSnapName->setText("fresh");
    QVERIFY(reports.empty());
    QCOMPARE(home.configValue("snapname"), QString("fresh"));
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    QCOMPARE(home.configValue("jishu"), QString("1"));
}

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
