#include "testsupport.h"

#include "demonotice.h"
#include "failurecause.h"
#include "loaderrun.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <jpeglib.h>

namespace {

const QString Loader32 = QStringLiteral(KESTRIX_LOADER32);

// The machine field of a PE file's header: 0x14c for a 32-bit x86 program.
quint16 peMachine(const QByteArray &exe)
{
    if (exe.size() < 0x40 || !exe.startsWith("MZ"))
        return 0;
    const quint32 pe = quint8(exe[0x3c]) | quint8(exe[0x3d]) << 8 | quint8(exe[0x3e]) << 16 | quint32(quint8(exe[0x3f])) << 24;
    if (pe + 6 > quint32(exe.size()) || exe.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return 0;
    return quint16(quint8(exe[pe + 4]) | quint8(exe[pe + 5]) << 8);
}

// The size a JPEG file states, as libjpeg reads it; empty when it is no JPEG.
QSize jpegSize(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    QSize size;
    if (bytes.size() > 4 && jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK)
        size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    return size;
}

} // namespace

// The maker's JavaLoader.exe is a 32-bit program: a 32-bit loader captures, fails and
// is ended at the time bound, with what it started, as a 64-bit one is.
class TestLoader32 : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(qEnvironmentVariableIsEmpty("KXSIM_MODE")); }
    void loaderIs32Bit();
    void captureSaves();
    void failureIsReported();
    void hangEndsWithWhatItStarted();
};

void TestLoader32::loaderIs32Bit()
{
    QCOMPARE(peMachine(readFile(Loader32)), quint16(0x14c));
    // A stand-in for the maker's loader: a Kestrix carrying it is no demonstration.
    QVERIFY(!DemoNotice::isSimulatedHandheld(readFile(Loader32)));
    QCOMPARE(peMachine(readFile(SimulatedHandheld::program())), quint16(0x8664));
}

void TestLoader32::captureSaves()
{
    TestHome home;
    LoaderRun::setProgramSource(Loader32);
    ReportRecorder reports;
    TForm_Main form;
    {
        SimulatedHandheld sim({{"KXSIM_WIDTH", "321"}, {"KXSIM_HEIGHT", "123"}});
        QVERIFY(captureAndWait(form));
    }
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QCOMPARE(jpegSize(readFile(home.path() + "/kxshot1.jpg")), QSize(321, 123));
    QVERIFY(form.Memo1->toPlainText().contains("Taking screenshot"));
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestLoader32::failureIsReported()
{
    TestHome home;
    LoaderRun::setProgramSource(Loader32);
    SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(FailureCause::Cause::NoDevice));
    QVERIFY(form.Memo1->toPlainText().contains("No device selected"));
    QVERIFY(filesIn(home.path()).isEmpty());
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestLoader32::hangEndsWithWhatItStarted()
{
    TestHome home;
    LoaderRun::setProgramSource(Loader32);
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    ReportRecorder reports;
    TForm_Main form;
    form.setLoaderTimeoutMs(1500);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(captureAndWait(form));
    QVERIFY(clock.elapsed() >= 1400);
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().text, FailureCause::message(FailureCause::Cause::TimedOut));
    // The job object ended the 32-bit loader and the helper it started.
    const QRegularExpressionMatch helper = QRegularExpression("helper pid (\\d+)").match(form.Memo1->toPlainText());
    QVERIFY2(helper.hasMatch(), qPrintable(form.Memo1->toPlainText()));
    QVERIFY(helper.captured(1).toLongLong() > 0);
    QTRY_VERIFY(!processAlive(helper.captured(1).toLongLong()));
    QVERIFY(form.ButtonSnap->isEnabled());
    QVERIFY(home.workFoldersLeft().isEmpty());
}

QTEST_MAIN(TestLoader32)
#include "tst_loader32.moc"
