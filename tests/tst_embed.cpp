/*
 * Runs kestrix-embed as a separate process on throwaway copies of a built Kestrix, then checks
 * exit codes, messages and the bytes left on disk. Nearly every program start goes through run(),
 * which puts it under cmd.exe with a chosen console code page and hands back decoded output in a
 * Result. The one exception starts Kestrix directly and leaves it hanging, to hold its file open.
 * That test counts processes by name over the whole machine, so nothing else called JavaLoader.exe
 * may run meanwhile.
 */
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <string>
#include <windows.h>
#include <tlhelp32.h>

namespace {

struct Result
{
    // Stays -1 when cmd.exe does not finish in time or ends abnormally, which matches none of the
    // codes expected here: 0, 1 and 2.
    int exitCode = -1;
    QString out;
    QString err;
};

// Processes of that file name, as Windows's process list has them.
int processesNamed(const wchar_t *name)
{
    int count = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, name) == 0;
    ::CloseHandle(snapshot);
    return count;
}

QString decoded(const QByteArray &bytes, UINT codePage)
{
    // One wide unit per byte is enough room for both code pages used: a 3-byte UTF-8 character
    // becomes 1 unit, a 4-byte one becomes 2. The resize below then cuts the string to the count
    // really written, which is 0 for empty input.
    std::wstring wide(std::size_t(bytes.size()), L'\0');
    wide.resize(std::size_t(::MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), wide.data(), int(wide.size()))));
    return QString::fromStdWString(wide).replace("\r\n", "\n");
}

// Typed into cmd.exe whose console has that code page, the output redirected into pipes.
Result run(const QString &program, const QStringList &arguments, UINT codePage = CP_UTF8)
{
    QProcess process;
    // Not the test home: Wine keeps a finished child's folder busy for a while.
    process.setWorkingDirectory(QDir::tempPath());
    // chcp has to run in the same cmd.exe, so that the program finds that code page on its
    // console. Its own message goes to nul, or it would stand in front of the program's output.
    // The program comes last, so its exit code becomes cmd.exe's.
    QString line = QStringLiteral("/c chcp %1 >nul & \"%2\"").arg(codePage).arg(QDir::toNativeSeparators(program));
    // Quoted but not escaped: an argument may hold blanks, but no quote of its own.
    for (const QString &argument : arguments)
        line += QStringLiteral(" \"%1\"").arg(argument);
    process.setProgram(QStringLiteral("cmd.exe"));
    // Passed on as it stands; the ordinary argument list would escape the inner quotes with
    // backslashes, which cmd.exe does not understand.
    process.setNativeArguments(line);
    process.start();
    Result r;
    // After two minutes the Result goes back with its -1, and QProcess's destructor kills cmd.exe.
    if (!process.waitForFinished(120000))
        return r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = decoded(process.readAllStandardOutput(), codePage);
    r.err = decoded(process.readAllStandardError(), codePage);
    return r;
}

} // namespace

// kestrix-embed writes a loader into a built Kestrix, which then captures with it.
class TestEmbed : public QObject
{
    Q_OBJECT

private slots:
    void embeddedLoaderCaptures_data();
    void embeddedLoaderCaptures();
    void refusals_data();
    void refusals();
    void runningTargetIsLeftWhole();
    void writesInTheConsolesCodePage_data();
    void writesInTheConsolesCodePage();
};

void TestEmbed::embeddedLoaderCaptures_data()
{
    QTest::addColumn<bool>("besideTarget"); // kestrix-embed's default target: kestrix.exe beside it
    QTest::newRow("target named") << false;
    QTest::newRow("kestrix.exe beside it") << true;
}

void TestEmbed::embeddedLoaderCaptures()
{
    QFETCH(bool, besideTarget);
    TestHome home;
    const QString saveFolder = home.makeSaveFolder("shots");
    const QString bin = home.makeFolder("bin");
    const QString kestrix = bin + "/kestrix.exe";
    // Embedding rewrites its target, so each row works on a fresh copy of the built program.
    QVERIFY(QFile::copy(QStringLiteral(KESTRIX_CAPTURE_ONCE), kestrix));
    QString embed = QStringLiteral(KESTRIX_EMBED);
    if (besideTarget) {
        // With no target given, kestrix-embed must find the kestrix.exe in its own folder, so it
        // is copied there too.
        embed = bin + "/kestrix-embed.exe";
        QVERIFY(QFile::copy(QStringLiteral(KESTRIX_EMBED), embed));
    }

    // Built with another loader: that one runs, and writes no bitmap.
    Result before = run(kestrix, {});
    QCOMPARE(before.exitCode, 1);
    QVERIFY2(before.err.contains("不能抓图"), qPrintable(before.err));
    QVERIFY(filesIn(saveFolder).isEmpty());

    QStringList arguments{QDir::toNativeSeparators(SimulatedHandheld::program())};
    if (!besideTarget)
        arguments << QDir::toNativeSeparators(kestrix);
    const Result embedded = run(embed, arguments);
    QVERIFY2(embedded.exitCode == 0, qPrintable(embedded.err));
    QVERIFY2(embedded.out.contains("Embedded the loader") && embedded.out.contains(QDir::toNativeSeparators(kestrix)),
             qPrintable(embedded.out));
    QVERIFY(embedded.out.contains("已将装载程序"));
    QCOMPARE(filesIn(bin).size(), besideTarget ? 2 : 1); // no copy left behind

    // Now the simulated handheld runs: a real capture, saved as the first number.
    const Result after = run(kestrix, {});
    QVERIFY2(after.exitCode == 0, qPrintable(after.err));
    QCOMPARE(filesIn(saveFolder), QStringList{"kxshot1.jpg"});
    QCOMPARE(QDir::fromNativeSeparators(after.out.trimmed()), saveFolder + "/kxshot1.jpg");
    const QByteArray jpeg = readFile(saveFolder + "/kxshot1.jpg");
    // FF D8 FF opens a JPEG and FF D9 closes it, so a file cut short fails here.
    QVERIFY(jpeg.startsWith("\xFF\xD8\xFF") && jpeg.endsWith("\xFF\xD9"));

    // Embedding again replaces the resource instead of adding a second one.
    QCOMPARE(run(embed, arguments).exitCode, 0);
    QCOMPARE(run(kestrix, {}).exitCode, 0);
    QCOMPARE(filesIn(saveFolder), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
}

void TestEmbed::refusals_data()
{
    QTest::addColumn<QString>("loader"); // relative to the home; "" for the simulated handheld
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    QTest::newRow("loader missing") << "nothere.exe" << "kestrix.exe" << "cannot read the loader";
    QTest::newRow("loader a folder") << "bin" << "kestrix.exe" << "cannot read the loader";
    QTest::newRow("loader not a program") << "notes.txt" << "kestrix.exe" << "is not a Windows executable";
    // Two letters and 200 zero bytes: a check of the signature alone would let this through.
    QTest::newRow("loader only MZ") << "mz.exe" << "kestrix.exe" << "is not a Windows executable";
    QTest::newRow("target missing") << "" << "gone.exe" << "cannot read";
    QTest::newRow("target not a program") << "" << "notes.txt" << "is not a Windows executable";
}

void TestEmbed::refusals()
{
    QFETCH(QString, loader);
    QFETCH(QString, target);
    QFETCH(QString, message);
    TestHome home;
    home.makeFolder("bin");
    QVERIFY(QFile::copy(QStringLiteral(KESTRIX_CAPTURE_ONCE), home.path() + "/kestrix.exe"));
    QVERIFY(writeFile(home.path() + "/notes.txt", "not a program"));
    QVERIFY(writeFile(home.path() + "/mz.exe", "MZ" + QByteArray(200, '\0')));
    const QString loaderPath = loader.isEmpty() ? SimulatedHandheld::program() : home.path() + "/" + loader;
    const QString targetPath = home.path() + "/" + target;
    const QByteArray targetBefore = readFile(targetPath);
    // Listed after every fixture is written, so any difference later comes from kestrix-embed. For
    // the missing target this list is what shows that no gone.exe was created.
    const QStringList before = filesIn(home.path());

    const Result r = run(QStringLiteral(KESTRIX_EMBED), {QDir::toNativeSeparators(loaderPath), QDir::toNativeSeparators(targetPath)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(readFile(targetPath), targetBefore); // untouched
    QCOMPARE(filesIn(home.path()), before);       // and no copy left
}

void TestEmbed::runningTargetIsLeftWhole()
{
    TestHome home;
    home.makeSaveFolder("shots");
    const QString kestrix = home.path() + "/kestrix.exe";
    QVERIFY(QFile::copy(QStringLiteral(KESTRIX_CAPTURE_ONCE), kestrix));
    const QString loader = QDir::toNativeSeparators(SimulatedHandheld::program());
    QCOMPARE(run(QStringLiteral(KESTRIX_EMBED), {loader, QDir::toNativeSeparators(kestrix)}).exitCode, 0);
    // Taken after the first embedding, as these are the bytes the refused second one must leave
    // alone.
    const QByteArray before = readFile(kestrix);

    // A capture that hangs keeps this Kestrix running while the loader is put in again.
    QProcess running;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Kestrix hands its environment on to the loader, which is where the mode takes effect.
    env.insert("KXSIM_MODE", "hang");
    running.setProcessEnvironment(env);
    running.start(kestrix, {});
    QVERIFY(running.waitForStarted());
    // The work folder shows that the capture has begun; the two processes counted next show that
    // the loader is really hanging.
    QTRY_VERIFY_WITH_TIMEOUT(!home.workFoldersLeft().isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(processesNamed(L"JavaLoader.exe"), 2, 30000); // the loader and its helper

    const Result r = run(QStringLiteral(KESTRIX_EMBED), {loader, QDir::toNativeSeparators(kestrix)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("it is in use. Close Kestrix and try again."), qPrintable(r.err));
    QVERIFY(r.err.contains("请先关闭 Kestrix 再试"));
    QCOMPARE(readFile(kestrix), before);
    QVERIFY(!QFile::exists(kestrix + ".embed-tmp"));

    // Kestrix killed outright: its job object takes the loader and the helper with it.
    running.kill();
    QVERIFY(running.waitForFinished());
    // Windows ends the other processes on its own time after the kill, hence the retries.
    QTRY_COMPARE_WITH_TIMEOUT(processesNamed(L"JavaLoader.exe"), 0, 10000);
    // A killed Kestrix cannot clear its work folder, and the folder can go only once no process
    // holds a file in it.
    QTRY_VERIFY(QDir(home.workBase()).removeRecursively());
}

void TestEmbed::writesInTheConsolesCodePage_data()
{
    QTest::addColumn<uint>("codePage");
    // The column takes exactly uint, so a plain int literal would be rejected when the row is
    // filled.
    QTest::newRow("936, a Chinese cmd.exe") << uint(936);
    QTest::newRow("65001, UTF-8") << uint(CP_UTF8);
}

void TestEmbed::writesInTheConsolesCodePage()
{
    QFETCH(uint, codePage);
    // Redirected, as kestrix.com writes: the console's code page and Windows's line ends.
    const Result usage = run(QStringLiteral(KESTRIX_EMBED), {}, codePage);
    // Wrong usage ends with 2, a refused loader or target with 1.
    QCOMPARE(usage.exitCode, 2);
    // run() decodes with the same code page it set, so UTF-8 written under 936 would come out
    // garbled and fail.
    QVERIFY2(usage.out.startsWith("用法: kestrix-embed JavaLoader.exe [kestrix.exe]\n把装载程序写入 Kestrix"),
             qPrintable(usage.out));
    QVERIFY2(usage.out.contains("\nusage: kestrix-embed JavaLoader.exe [kestrix.exe]\n"), qPrintable(usage.out));
    TestHome home;
    // This file does not exist; its Chinese name has to survive both the command line and the
    // message.
    const Result refused = run(QStringLiteral(KESTRIX_EMBED), {QDir::toNativeSeparators(home.path() + "/没有.exe")}, codePage);
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.startsWith("kestrix-embed: 无法读取装载程序 " + QDir::toNativeSeparators(home.path() + "/没有.exe")),
             qPrintable(refused.err));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestEmbed)
#include "tst_embed.moc"
