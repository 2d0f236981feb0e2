#include "tests/support/testsupport.h"

#include "app/directorylistbox.h"
#include "capture/loader/loaderrun.h"
#include "capture/saving/partowner.h"
#include "capture/saving/savefailure.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <csetjmp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <jpeglib.h>
#include <sys/mount.h>

namespace {

// A stored counter that is no number: what the window reports, with the text.
const QString CounterReport = QStringLiteral("设置里保存的截图编号不是整数，现在从 0 重新开始：下一张截图是 1 号，"
                                             "已有的文件不会被覆盖。'%1' is not a valid integer value.");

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
void startCaptureLoop(QProcess &child, std::initializer_list<std::pair<const char *, QByteArray>> settings,
                      const QStringList &args = {}, QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : settings)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(mode);
    child.start(QStringLiteral(KESTRIX_CAPTURE_LOOP), args);
}

QStringList captureFolders(const QString &base)
{
    QStringList folders;
    for (const QString &name : QDir(base).entryList({"capture-*"}, QDir::Dirs | QDir::NoDotAndDotDot))
        folders << base + "/" + name;
    return folders;
}

// Processes running a program from inside a folder: a loader the window started.
QList<qint64> processesRunningFrom(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget().startsWith(folder + "/"))
            pids << pid;
    }
    return pids;
}

// The one capture folder under `base` that is not `known` and has a loader running.
QString newRunningFolder(const QString &base, const QStringList &known)
{
    for (const QString &folder : captureFolders(base))
        if (!known.contains(folder) && !processesRunningFrom(folder).isEmpty())
            return folder;
    return {};
}

// Every process of a process group, by its /proc entry.
QList<qint64> processGroup(qint64 group)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        // pid (comm) state ppid pgrp ...
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && processAlive(pid))
            pids << pid;
    }
    return pids;
}

// The processes running `program` (a canonical path), but for `except`.
QList<qint64> processesOf(const QString &program, qint64 except)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid != except && processAlive(pid)
            && QFileInfo("/proc/" + entry + "/exe").canonicalFilePath() == program)
            pids << pid;
    }
    return pids;
}

// The processes whose parent is `parent`.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            pids << entry.toLongLong();
    }
    return pids;
}

// A folder as another copy, or an older Kestrix, could have left it.
bool leaveFolder(const QString &folder, const QStringList &files, std::chrono::seconds age)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &name : files)
        if (!writeFile(folder + "/" + name, name == "lock" ? QByteArray() : QByteArray("x")) || !setAge(folder + "/" + name, age))
            return false;
    return setAge(folder, age);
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
    void killedKestrixEndsItsLoader_data();
    void killedKestrixEndsItsLoader();
    void guardEndsWithTheLoader();
    void leftBehindEndsWithTheCapture();
    void killedKestrixEndsWhatLeftTheGroup();
    void twoCopiesAtOnce();
    void counterSharedByEveryCopy();
    void leftoversOfKilledCopies();
    void killedCommandLineSweptByTheNext();
    void cacheThatRunsNoPrograms();
    void unwritableFileSystem_data();
    void unwritableFileSystem();
    void damagedSettingsFile_data();
    void damagedSettingsFile();
    void noRuntimeFolderWarning();
    void misbehavingLoader_data();
    void misbehavingLoader();
};

void TestRobustness::killedCaptureLeavesNoPartialFile()
{
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QRandomGenerator random(20261222);
    std::int32_t counter = 0;
    for (int i = 0; i < 12; ++i) {
        // A large screen makes every stage of a capture long enough to be hit.
        QProcess child;
        startCaptureLoop(child, {{"KXSIM_WIDTH", "1600"}, {"KXSIM_HEIGHT", "1200"}});
        QVERIFY(child.waitForStarted());
        // The first copy saves one at least, however slow the machine, before it is hit.
        if (i == 0)
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(pics).entryList({"kxshot*.jpg"}, QDir::Files).isEmpty(), 30000);
        QTest::qWait(50 + int(random.bounded(400)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        bool complete = false;
        const int highest = checkSavedFiles(pics, &complete);
        QVERIFY(complete);
        // The settings still load, and the counter never falls behind a saved file.
        ReportRecorder reports;
        TForm_Main form;
        QVERIFY2(reports.empty(), qPrintable(reports.last().text));
        QVERIFY(form.counter() >= highest);
        // Each copy goes on from the stored counter: a kill never takes it back.
        QVERIFY2(form.counter() >= counter, qPrintable(QString("%1 after %2").arg(form.counter()).arg(counter)));
        counter = form.counter();
        QCOMPARE(form.DirectoryListBox1->directory(), pics);
    }
    // Every saved file has a number of its own, none past the counter.
    const QStringList saved = QDir(pics).entryList({"kxshot*.jpg"}, QDir::Files);
    QVERIFY(!saved.isEmpty());
    QVERIFY(saved.size() <= counter);
}

void TestRobustness::killedKestrixEndsItsLoader_data()
{
    QTest::addColumn<bool>("realLoader");
    // It hangs, and a helper process it started hangs too.
    QTest::newRow("simulated handheld") << false;
    // The adapter, a shell script, waits for bjavaloader, which waits for a mute device.
    QTest::newRow("bjavaloader adapter") << true;
}

void TestRobustness::killedKestrixEndsItsLoader()
{
    QFETCH(bool, realLoader);
    const QString bjavaloader = QStringLiteral(KESTRIX_BJAVALOADER_BIN), fakeberry = QStringLiteral(KESTRIX_FAKEBERRY_SO);
    if (realLoader && (bjavaloader.isEmpty() || fakeberry.isEmpty()))
        SKIP_UNLESS_CI("built without bjavaloader and the fake handheld (tests/real-loader.sh found no sources)");
    TestHome home;
    QStringList args{"60000", "1"};
    if (realLoader) {
        const QString wrapper = home.makeFolder("bin") + "/bjavaloader";
        QVERIFY(writeFile(wrapper, "#!/bin/sh\nLD_PRELOAD='" + QFile::encodeName(fakeberry) + "' exec '"
                                       + QFile::encodeName(bjavaloader) + "' \"$@\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        args << QStringLiteral(KESTRIX_SOURCE_DIR "/tools/bjavaloader-adapter");
        qputenv("KESTRIX_BJAVALOADER", QFile::encodeName(wrapper));
    }
    QProcess child;
    startCaptureLoop(child, {{"KXSIM_MODE", "hang"}, {"FAKEBERRY_HANG", "screenshot"}}, args);
    qunsetenv("KESTRIX_BJAVALOADER");
    QVERIFY(child.waitForStarted());
    // The loader and what it started.
    const QString kestrix = QFileInfo(QStringLiteral(KESTRIX_CAPTURE_LOOP)).canonicalFilePath();
    QList<qint64> loader;
    QTRY_VERIFY_WITH_TIMEOUT((loader = childrenOf(child.processId())).size() == 1 && processGroup(loader.first()).size() >= 2,
                             20000);
    const QList<qint64> group = processGroup(loader.first());
    const auto cleanUp = qScopeGuard([&] {
        for (qint64 pid : group)
            ::kill(pid_t(pid), SIGKILL);
    });
    if (realLoader) {
        bool bjavaloaderRuns = false;
        for (qint64 pid : group)
            bjavaloaderRuns |= QFileInfo("/proc/" + QString::number(pid) + "/exe").canonicalFilePath()
                == QFileInfo(bjavaloader).canonicalFilePath();
        QVERIFY(bjavaloaderRuns);
    }

    // The guard that watches Kestrix for the loader: a copy of Kestrix outside the group.
    const QList<qint64> guards = processesOf(kestrix, child.processId());
    QCOMPARE(guards.size(), 1);

    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    for (qint64 pid : group + guards)
        QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pid), qPrintable(QString::number(pid)), 5000);
    QVERIFY(processGroup(loader.first()).isEmpty());
}

void TestRobustness::guardEndsWithTheLoader()
{
    // A capture that ends as usual leaves no guard behind while Kestrix goes on.
    TestHome home;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QVERIFY(processesOf(self, QCoreApplication::applicationPid()).isEmpty());
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY(captureAndWait(form));
    QVERIFY(reports.empty());
    {
        SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
        form.setLoaderTimeoutMs(1500);
        QVERIFY(captureAndWait(form)); // ended at the bound
    }
    QTRY_VERIFY_WITH_TIMEOUT(processesOf(self, QCoreApplication::applicationPid()).isEmpty(), 10000);
}

void TestRobustness::leftBehindEndsWithTheCapture()
{
    // A loader that starts a process in a session of its own, which would outlive it, and
    // one that outlives its parent, then writes a good bitmap and exits.
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QVERIFY(writeFile(home.path() + "/good.bmp",
                      SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "16"}, {"KXSIM_HEIGHT", "8"}, {"KXSIM_BPP", "24"}})));
    const QString loader = home.path() + "/loader.sh";
    QVERIFY(writeFile(loader, "#!/bin/sh\nfor bitmap; do :; done\n"
                              "setsid sleep 300 </dev/null >/dev/null 2>&1 &\necho $! > '" + QFile::encodeName(home.path()) + "/session'\n"
                              "sh -c 'sleep 300 & echo $! > \"$0\"' '" + QFile::encodeName(home.path()) + "/orphan' </dev/null >/dev/null 2>&1\n"
                              "cp '" + QFile::encodeName(home.path()) + "/good.bmp' \"$bitmap\"\n"));
    LoaderRun::setProgramSource(loader);
    auto restore = qScopeGuard([] { LoaderRun::setProgramSource({}); });

    TestSession session;
    QVERIFY(session.capture());
    QCOMPARE(session.saves().size(), 1);
    for (const char *name : {"session", "orphan"}) {
        const qint64 pid = readFile(home.path() + "/" + name).trimmed().toLongLong();
        QVERIFY2(pid > 0, name);
        const auto cleanUp = qScopeGuard([pid] { ::kill(pid_t(pid), SIGKILL); });
        QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pid), name, 5000);
    }
}

void TestRobustness::killedKestrixEndsWhatLeftTheGroup()
{
    // The loader starts a process in a session of its own, then hangs; Kestrix is killed.
    TestHome home;
    home.makeSaveFolder("pics");
    const QString loader = home.path() + "/loader.sh", session = home.path() + "/session";
    QVERIFY(writeFile(loader, "#!/bin/sh\nsetsid sleep 300 </dev/null >/dev/null 2>&1 &\necho $! > '" + QFile::encodeName(session)
                                  + "'\nexec sleep 300\n"));
    QProcess child;
    startCaptureLoop(child, {}, {"60000", "1", loader});
    QVERIFY(child.waitForStarted());
    qint64 escaped = 0;
    QTRY_VERIFY_WITH_TIMEOUT((escaped = readFile(session).trimmed().toLongLong()) > 0 && processAlive(escaped), 20000);
    const auto cleanUp = qScopeGuard([&] { ::kill(pid_t(escaped), SIGKILL); });
    QVERIFY(processGroup(escaped).contains(escaped)); // a group, and a session, of its own

    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(escaped), 5000);
}

void TestRobustness::twoCopiesAtOnce()
{
    // Two windows capture into one folder and write one settings file as fast as they can.
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        startCaptureLoop(*p, {{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}}, {"20000", "20"});
        QVERIFY(p->waitForStarted());
    }
    QStringList saved;
    for (QProcess *p : {&first, &second}) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        for (const QString &line : QString::fromLocal8Bit(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            QVERIFY2(line.startsWith("saved: "), qPrintable(line));
            saved << QFileInfo(line.mid(7)).absoluteFilePath();
        }
    }
    // Every capture saved a file of its own: none written twice, each one still there.
    QCOMPARE(saved.size(), 40);
    QCOMPARE(QSet<QString>(saved.cbegin(), saved.cend()).size(), saved.size());
    QStringList present;
    for (const QString &name : QDir(pics).entryList({"kxshot*"}, QDir::Files))
        present << QFileInfo(pics + "/" + name).absoluteFilePath();
    present.sort();
    saved.sort();
    QCOMPARE(present, saved);
    bool complete = false;
    checkSavedFiles(pics, &complete);
    QVERIFY(complete);
    ReportRecorder reports;
    TForm_Main form;
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QCOMPARE(form.DirectoryListBox1->directory(), pics);
    QVERIFY(form.counter() > 0);
}

void TestRobustness::counterSharedByEveryCopy()
{
    // Four command lines capture again and again while a window does too, into one folder
    // with one settings file. Meanwhile every value the file holds is recorded.
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    const SimulatedHandheld small({{"KXSIM_WIDTH", "32"}, {"KXSIM_HEIGHT", "24"}});
    const QString conf = home.configFile();
    std::atomic<bool> watching{true};
    QList<int> stored;
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        while (watching) {
            const QByteArray text = readFile(conf);
            const qsizetype at = text.indexOf("jishu=");
            if (at >= 0)
                stored << text.mid(at + 6, text.indexOf('\n', at) - at - 6).toInt();
        }
    }));
    watcher->start();
    const auto stopWatching = [&] {
        watching = false;
        watcher->wait();
    };
    auto stopOnFailure = qScopeGuard(stopWatching);

    constexpr int Rounds = 6;
    QStringList printed;
    int commandsLeft = 0;
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < 4; ++i) {
        auto *p = commands.emplace_back(std::make_unique<QProcess>()).get();
        auto runs = std::make_shared<int>(0);
        ++commandsLeft;
        connect(p, &QProcess::finished, p, [&, p, runs](int status) {
            QCOMPARE(status, 0);
            printed << QString::fromLocal8Bit(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            if (++*runs < Rounds)
                p->start(KESTRIX_EXE, {"--capture"});
            else
                --commandsLeft;
        });
        p->start(KESTRIX_EXE, {"--capture"});
    }
    ReportRecorder reports;
    TForm_Main form;
    for (int i = 0; i < Rounds; ++i)
        QVERIFY(captureAndWait(form));
    QTRY_COMPARE_WITH_TIMEOUT(commandsLeft, 0, 60000);
    stopOnFailure.dismiss();
    stopWatching();
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));

    // Each capture its own file: none replaced another.
    QCOMPARE(printed.size(), 4 * Rounds);
    QStringList saved = printed;
    saved.removeDuplicates();
    QCOMPARE(saved.size(), printed.size());
    QCOMPARE(filesIn(pics).size(), 5 * Rounds);
    // The stored counter never went back, and ends at the highest number saved.
    QVERIFY(!stored.isEmpty());
    for (qsizetype i = 1; i < stored.size(); ++i)
        QVERIFY2(stored[i] >= stored[i - 1], qPrintable(QString("%1 after %2").arg(stored[i]).arg(stored[i - 1])));
    bool complete = false;
    QCOMPARE(home.configValue("jishu").toInt(), checkSavedFiles(pics, &complete));
    QVERIFY(complete);
}

void TestRobustness::leftoversOfKilledCopies()
{
    using namespace std::chrono_literals;
    TestHome home;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const auto restoreTmp = qScopeGuard([&] { oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp); });
    qputenv("TMPDIR", home.makeFolder("tmp").toLocal8Bit());
    const QStringList bases = LoaderRun::workFolderBases();
    QCOMPARE(bases, (QStringList{home.path() + "/cache/kestrix", home.path() + "/runtime/kestrix", home.path() + "/tmp"}));
    const QString cache = bases.at(0), runtime = bases.at(1), tmp = bases.at(2);

    // A copy killed in the middle of a capture, whose loader hangs.
    QProcess killed;
    startCaptureLoop(killed, {{"KXSIM_MODE", "hang"}});
    QVERIFY(killed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!newRunningFolder(cache, {}).isEmpty(), 20000);
    const QString killedFolder = newRunningFolder(cache, {});
    QVERIFY(QFileInfo::exists(killedFolder + "/lock"));
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    // Its loader, hanging, went with it.
    QTRY_VERIFY_WITH_TIMEOUT(processesRunningFrom(killedFolder).isEmpty(), 5000);

    // A live copy whose loader hangs: one capture, ended by the time limit.
    QProcess live;
    startCaptureLoop(live, {{"KXSIM_MODE", "hang"}}, {"8000", "1"}, QProcess::SeparateChannels);
    QVERIFY(live.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!newRunningFolder(cache, {killedFolder}).isEmpty(), 20000);
    const QString liveFolder = newRunningFolder(cache, {killedFolder});
    // As if its loader had hung for minutes: age is no sign of a leftover.
    QVERIFY(setAge(liveFolder + "/lock", 5min));
    QVERIFY(setAge(liveFolder, 5min));

    // Folders without a lock: one being made right now, one an older copy left; ones
    // that are not a capture's; a lock that a power loss cut short, old and new.
    const QString making = runtime + "/capture-Young1", abandoned = runtime + "/capture-OldOne";
    const QString other = tmp + "/capture-Other1", otherName = tmp + "/capture-Other12";
    const QString cutLock = tmp + "/capture-CutOld", newCutLock = tmp + "/capture-CutNew";
    QVERIFY(leaveFolder(making, {"JavaLoader"}, 0s));
    QVERIFY(leaveFolder(abandoned, {"JavaLoader", "tmpsnap.bmp"}, 5min));
    QVERIFY(leaveFolder(other, {"notes.txt"}, 5min));
    QVERIFY(leaveFolder(otherName, {"JavaLoader"}, 5min));
    QVERIFY(leaveFolder(cutLock, {"lock", "JavaLoader"}, 5min));
    QVERIFY(leaveFolder(newCutLock, {"lock", "JavaLoader"}, 0s));

    // A third copy captures: it sweeps beside its capture.
    ReportRecorder reports;
    TForm_Main third;
    QVERIFY(captureAndWait(third));
    for (const QString &gone : {killedFolder, abandoned, cutLock})
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(gone), qPrintable(gone), 10000);
    QVERIFY(live.state() == QProcess::Running);
    for (const QString &kept : {liveFolder + "/JavaLoader", liveFolder + "/lock", making + "/JavaLoader",
                                other + "/notes.txt", otherName + "/JavaLoader", newCutLock + "/lock"})
        QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));

    // The live copy's capture still ends as it should, and it tidies up after itself.
    QVERIFY(live.waitForFinished(30000));
    QCOMPARE(live.exitStatus(), QProcess::NormalExit);
    QCOMPARE(live.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(live.readAllStandardError());
    QVERIFY2(said.contains("report: 抓图超时"), qPrintable(said));
    QVERIFY(!QFileInfo::exists(liveFolder));
    QVERIFY(processesRunningFrom(liveFolder).isEmpty());
    QVERIFY(reports.empty());
}

void TestRobustness::killedCommandLineSweptByTheNext()
{
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    // As an older Kestrix made it, with the umask's permissions.
    const QString cache = LoaderRun::workFolderBase();
    QVERIFY(QDir().mkpath(cache));
    QVERIFY(QFile::setPermissions(cache, QFileDevice::Permissions(0x7755)));

    QProcess killed;
    {
        const SimulatedHandheld hanging({{"KXSIM_MODE", "hang"}});
        killed.start(KESTRIX_EXE, {"--capture"});
        QVERIFY(killed.waitForStarted());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!newRunningFolder(cache, {}).isEmpty(), 20000);
    const QString left = newRunningFolder(cache, {});
    const qint64 pid = killed.processId();
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(processesRunningFrom(left).isEmpty(), 5000);
    QVERIFY(QFileInfo::exists(left + "/JavaLoader"));
    // What it would have left had it been killed while saving: a fresh part file of its own.
    const QString tag = PartOwner::tag();
    const QString part = pics + "/.kestrix-" + QString::number(pid) + tag.mid(tag.indexOf('-')) + "-Ab3dEf.part";
    QVERIFY(writeFile(part, "part of a JPEG"));

    QProcess next;
    next.start(KESTRIX_EXE, {"--capture"});
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY2(!QFileInfo::exists(left), qPrintable(left));
    QCOMPARE(filesIn(pics), QStringList{"kxshot1.jpg"});
    QCOMPARE(home.workFoldersLeft(), QStringList());
    QCOMPARE(QFileInfo(cache).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
}

void TestRobustness::cacheThatRunsNoPrograms()
{
    TestHome home;
    const QString cache = home.makeFolder("cache");
    const TmpfsMount noexec(cache, MS_NOEXEC, "size=1m");
    if (!noexec.mounted())
        SKIP_UNLESS_CI("cannot mount a noexec tmpfs here (needs root and a mount namespace that allows it)");

    LoaderRun run;
    QSignalSpy finished(&run, &LoaderRun::finished);
    run.start();
    QVERIFY(run.workFolder().startsWith(home.path() + "/runtime/kestrix/"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().value<LoaderRun::Outcome>(), LoaderRun::Outcome::BitmapReady);
}

void TestRobustness::unwritableFileSystem_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("said"); // the system's words
    // 16 KiB: the part file is made, its bytes find no room.
    QTest::newRow("full") << false << int(SaveFailure::Cause::DiskFull) << QString::fromLocal8Bit(strerror(ENOSPC));
    QTest::newRow("read-only") << true << int(SaveFailure::Cause::NoPermission) << QString::fromLocal8Bit(strerror(EROFS));
}

void TestRobustness::unwritableFileSystem()
{
    QFETCH(bool, readOnly);
    QFETCH(int, cause);
    QFETCH(QString, said);
    TestHome home;
    const QString small = home.makeFolder("small");
    const TmpfsMount tiny(small, readOnly ? MS_RDONLY : 0, "size=16k");
    if (!tiny.mounted())
        SKIP_UNLESS_CI("cannot mount a small tmpfs here (needs root and a mount namespace that allows it)");

    ReportRecorder reports;
    TForm_Main form;
    form.DirectoryListBox1->setDirectory(small);
    QVERIFY(captureAndWait(form));
    QCOMPARE(reports.all().size(), 1);
    QCOMPARE(reports.last().kind, Reports::Kind::Error);
    QCOMPARE(reports.last().text, QString("%1\n系统说：%2\nCannot create file %3.")
                                      .arg(SaveFailure::sentence(SaveFailure::Cause(cause), small), said,
                                           small + "/kxshot1.jpg"));
    QCOMPARE(filesIn(small), QStringList()); // not even the temporary file
    QCOMPARE(home.configValue("jishu"), QString("1")); // its number used up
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

    // %1: the file. What could be read is used all the same.
    const QString damaged = QStringLiteral("配置文件 %1 已损坏，有些内容读不出来：读不出的文件夹、文件名或格式这次没有用上，"
                                           "而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。\n"
                                           "Damaged settings file %1.");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x12garbage\n[[[\n=\n\x01", 19) << damaged << "kxshot";
    QTest::newRow("cut in a group name") << QByteArray("[Gen") << damaged << "kxshot";
    QTest::newRow("cut in a key") << QByteArray("[General]\nsnapname=ab\njis") << damaged << "ab";
    QTest::newRow("cut in a value") << QByteArray("[General]\nsnapname=ab\njishu=")
                                    << CounterReport.arg("") << "ab";
    // The window says where captures go instead; no report.
    QTest::newRow("cut in a folder") << QByteArray("[General]\nsnappath=/nonexistent/fold\nsnapname=ab") << "" << "ab";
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
    QCOMPARE(reports.empty() ? QString() : reports.last().text, QString(report).replace("%1", home.configFile()));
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

void TestRobustness::noRuntimeFolderWarning()
{
    // Started where XDG_RUNTIME_DIR is unset (a cron job, su, some desktops): no Qt warning.
    TestHome home;
    home.makeSaveFolder("pics");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(KESTRIX_CAPTURE_LOOP), {"20000", "1"});
    QVERIFY(child.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(!err.contains("XDG_RUNTIME_DIR") && !err.contains("report:"), qPrintable(err));
    QCOMPARE(filesIn(home.path() + "/pics"), QStringList{"kxshot1.jpg"});
    const QFileInfo runtime(home.path() + "/kestrix-runtime-" + QString::number(::geteuid()));
    QVERIFY(runtime.isDir());
    QCOMPARE(runtime.permissions() & 0x0077, QFileDevice::Permissions());
}

void TestRobustness::misbehavingLoader_data()
{
    // What the loader leaves at the bitmap's path ("$bitmap"), and what the user is told.
    QTest::addColumn<QByteArray>("leaves");
    QTest::addColumn<QString>("told");
    const QString notRegular = QStringLiteral("截图没有保存：加载工具在位图文件的位置上留下的不是普通文件（而是链接、管道或设备），"
                                              "Kestrix 没有读它。请再抓一次图；若仍是这样，加载工具有问题。");
    // Opening it for reading would wait for a writer for ever.
    QTest::newRow("a FIFO") << QByteArray("mkfifo \"$bitmap\"") << notRegular;
    // Read, it never ends.
    QTest::newRow("a link to /dev/zero") << QByteArray("ln -s /dev/zero \"$bitmap\"") << notRegular;
    QTest::newRow("a link to a good bitmap") << QByteArray("ln -s \"$KX_BITMAP\" \"$bitmap\"") << notRegular;
    QTest::newRow("a folder") << QByteArray("mkdir \"$bitmap\"")
                              << QStringLiteral("截图没有保存：加载工具在位图文件的位置上留下的是一个文件夹，不是位图。请再抓一次图；"
                                                "若仍是这样，加载工具有问题。");
    QTest::newRow("a 2-bit bitmap") << QByteArray("cp \"$KX_2BIT\" \"$bitmap\"")
                                    << QStringLiteral("截图没有保存：加载工具写出的位图是 Kestrix 不支持的一种（例如每像素 2 位或 64 位，"
                                                      "或其中装的是 JPEG、PNG，或用 Huffman、RLE24 压缩），再抓一次也是一样。\n"
                                                      "This kind of bitmap is not supported");
}

void TestRobustness::misbehavingLoader()
{
    QFETCH(QByteArray, leaves);
    QFETCH(QString, told);
    TestHome home;
    const QString pics = home.makeSaveFolder("pics");
    QByteArray good = SimulatedHandheld::bitmap({{"KXSIM_WIDTH", "16"}, {"KXSIM_HEIGHT", "8"}, {"KXSIM_BPP", "24"}});
    QVERIFY(writeFile(home.path() + "/good.bmp", good));
    QVERIFY(writeFile(home.path() + "/2bit.bmp", good.replace(28, 2, QByteArray("\x02\0", 2))));
    qputenv("KX_BITMAP", QFile::encodeName(home.path() + "/good.bmp"));
    qputenv("KX_2BIT", QFile::encodeName(home.path() + "/2bit.bmp"));
    const QString loader = home.path() + "/loader.sh";
    QVERIFY(writeFile(loader, "#!/bin/sh\nfor bitmap; do :; done\n" + leaves + "\n"));
    LoaderRun::setProgramSource(loader);
    auto restore = qScopeGuard([] { LoaderRun::setProgramSource({}); });

    TestSession session;
    QVERIFY(session.capture());
    QCOMPARE(session.failures().size(), 1);
    QCOMPARE(session.lastFailure().step, CaptureSession::Failure::Step::Bitmap);
    QCOMPARE(session.lastFailure().text, told);
    QVERIFY(session.saves().isEmpty());
    QCOMPARE(filesIn(pics), QStringList());
    QCOMPARE(home.workFoldersLeft(), QStringList());
}

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
