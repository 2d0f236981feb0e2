#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTest>

#include <windows.h>
#include <tlhelp32.h>

namespace {

// The build passes these paths in as string literals, so the tests do not have to search for the
// programs.
const QString Kestrix = QStringLiteral(KESTRIX_EXE);
const QString KestrixCom = QStringLiteral(KESTRIX_COM); // the console companion
const QString Embed = QStringLiteral(KESTRIX_EMBED);
const QString Helper = QStringLiteral(KESTRIX_SETUP_HELPER);
const QString OtherLoader = QStringLiteral(KESTRIX_OTHER_LOADER);
const QString CaptureOnce = QStringLiteral(KESTRIX_CAPTURE_ONCE); // built with the other loader

// The Win32 calls below take the result as native(path).c_str(): the temporary string lives until
// the call it is passed to has returned, so that pointer must not be kept longer.
std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A string of the version resource's first translation; "" when absent.
QString versionString(const QString &exe, const QString &name)
{
    DWORD handle = 0;
    // A size of 0 means that there is no version resource or that the file can't be read; callers
    // see both as an empty string.
    const DWORD size = ::GetFileVersionInfoSizeW(native(exe).c_str(), &handle);
    if (size == 0)
        return {};
    QByteArray data(qsizetype(size), '\0');
    if (!::GetFileVersionInfoW(native(exe).c_str(), 0, size, data.data()))
        return {};
    // The pointer VerQueryValueW hands back leads into data, so data must outlive it. The length
    // is in bytes here, and a block shorter than one pair is refused before it is read.
    struct Translation { WORD language, codePage; } *translations = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations), &length)
        || length < sizeof(Translation))
        return {};
    // Both numbers are written as four hex digits padded with zeros: language 0x0804 and code page
    // 0x04b0 would give \StringFileInfo\080404b0\ProductName.
    const QString key = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                            .arg(translations->language, 4, 16, QChar('0'))
                            .arg(translations->codePage, 4, 16, QChar('0'))
                            .arg(name);
    wchar_t *value = nullptr;
    if (!::VerQueryValueW(data.data(), key.toStdWString().c_str(), reinterpret_cast<void **>(&value), &length) || !value)
        return {};
    // For a string the length counts characters with the closing null, so "Kestrix" reports 8 and
    // 7 are copied. The test for 0 keeps an empty value from becoming -1, which fromWCharArray
    // takes as "up to the null".
    return QString::fromWCharArray(value, int(length > 0 ? length - 1 : 0));
}

// The bytes of a resource of the file, loaded as data; empty when absent.
QByteArray resource(const QString &exe, const wchar_t *type, const wchar_t *name)
{
    // Loading as a data file maps the program without running its code or loading the DLLs it
    // imports.
    const HMODULE module = ::LoadLibraryExW(native(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return {};
    QByteArray bytes;
    // FindResourceW takes the name before the type, the reverse of this function's own parameters.
    if (const HRSRC info = ::FindResourceW(module, name, type)) {
        const HGLOBAL data = ::LoadResource(module, info);
        // The pointer leads into the mapped file, so the bytes are copied before FreeLibrary
        // unmaps it.
        if (const void *p = data ? ::LockResource(data) : nullptr)
            bytes = QByteArray(static_cast<const char *>(p), qsizetype(::SizeofResource(module, info)));
    }
    ::FreeLibrary(module);
    return bytes;
}

// Returns the program's exit code, or -1 when it did not start, crashed or ran longer than two
// minutes. The callers expect codes from 0 up, so -1 can't be mistaken for a result.
int run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(QDir::tempPath()); // not the test home, which Wine would keep busy
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Kestrix as the installer leaves it: both programs in one folder, and the list of its
// files the installer's helper is given. Meanwhile the console speaks UTF-8, so that what
// Kestrix says comes through whole.
struct ProgramFolder
{
    explicit ProgramFolder(const TestHome &home)
        : bin(home.makeFolder("bin")), files(home.path() + "/files.txt")
    {
        ready = QFile::copy(Kestrix, bin + "/kestrix.exe") && QFile::copy(KestrixCom, bin + "/kestrix.com")
            && writeFile(files, "kestrix.exe\r\nkestrix.com\r\n");
        ::SetConsoleOutputCP(CP_UTF8);
    }
    ~ProgramFolder() { ::SetConsoleOutputCP(codePage); }

    const UINT codePage = ::GetConsoleOutputCP();
    const QString bin, files;
    bool ready = false;
};

// What a console program of this console writes into a pipe for `text`: its code page's bytes.
QByteArray inConsoleCodePage(const QString &text)
{
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0)
        codePage = ::GetACP();
    const std::wstring wide = text.toStdWString();
    const int size = ::WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(qsizetype(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Two bytes make one character, so the length is halved. The helper writes no byte order mark, and
// without one fromUtf16 assumes the machine's own order.
QString readUtf16(const QString &path)
{
    const QByteArray bytes = readFile(path);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

// The processes that run a program of this name, in any folder.
int processesNamed(const QString &name)
{
    // The count covers the whole system, including processes this test did not start, so it means
    // something only beside a count taken earlier.
    int count = 0;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        count += QString::fromWCharArray(entry.szExeFile).compare(name, Qt::CaseInsensitive) == 0;
    ::CloseHandle(snapshot);
    return count;
}

} // namespace

// What Windows shows of kestrix.exe, and the helper its installer runs.
class TestWindowsProgram : public QObject
{
    Q_OBJECT

private slots:
    void versionManifestAndIcon();
    void findsLoadersNewestFirst();
    void tellsTheEmbeddedLoader();
    void embedOutputIsKeptAsText();
    void consoleCompanionInCmd();
    void setupHelperClosesTheConsoleCompanion();
    void seriesInterruptedInItsConsole();
};

void TestWindowsProgram::versionManifestAndIcon()
{
    TestHome home;
    // kestrix-embed leaves everything else of the program as it was.
    const QString embedded = home.makeFolder("bin") + "/kestrix.exe";
    QVERIFY(QFile::copy(Kestrix, embedded));
    QCOMPARE(run(Embed, {QDir::toNativeSeparators(OtherLoader), QDir::toNativeSeparators(embedded)}), 0);
    // The second round is the one that catches a resource update that drops or damages a neighbour
    // of the loader.
    for (const QString &exe : {Kestrix, embedded}) {
        QCOMPARE(versionString(exe, "ProductName"), QString("Kestrix"));
        QCOMPARE(versionString(exe, "FileVersion"), QString(KESTRIX_VERSION));
        QCOMPARE(versionString(exe, "ProductVersion"), QString(KESTRIX_VERSION));
        QVERIFY(versionString(exe, "FileDescription").contains("BlackBerry 屏幕抓图工具"));
        QVERIFY(versionString(exe, "LegalCopyright").contains("the Kestrix authors"));
        // Type 24 is RT_MANIFEST, and id 1 is the manifest Windows applies when it starts a
        // program. The checks below compare raw text, so a change of quotes or of attribute order
        // in the manifest fails them too.
        const QByteArray manifest = resource(exe, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
        QVERIFY(manifest.contains("level=\"asInvoker\""));
        QVERIFY(manifest.contains("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
        QVERIFY(manifest.contains(">PerMonitorV2<"));
        QVERIFY(!resource(exe, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1)).isEmpty()); // the icon group
    }
}

// Builds two Program Files folders and a PATH entry with loaders in them, points the helper at
// them through its environment, and compares the list it writes, order included.
void TestWindowsProgram::findsLoadersNewestFirst()
{
    TestHome home;
    const QString loader = readFile(OtherLoader).isEmpty() ? QString() : OtherLoader;
    QVERIFY(!loader.isEmpty());
    const QString x86 = home.makeFolder("Program Files (x86)");
    const QString x64 = home.makeFolder("Program Files");
    // The order here is deliberately not the expected one; the indexes used for the expected list
    // below refer to it, so a new place goes at the end or those indexes change.
    const QStringList places{
        x86 + "/Research In Motion/BlackBerry JDE 4.7.0/bin",
        x86 + "/Research In Motion/BlackBerry JDE 5.0.0/bin",
        x64 + "/Research In Motion/BlackBerry JDE 4.2.1/bin",
        x86 + "/Research In Motion/BlackBerry Java Plug-in for Eclipse v1.3/plugins/net.rim.ejde.componentpack7.1.0_7.1.0.10/components/bin",
        x64 + "/Eclipse/plugins/net.rim.ejde.componentpack6.0.0_6.0.0.30/components/bin",
        home.path() + "/tools on path",
    };
    for (const QString &place : places) {
        QVERIFY(QDir().mkpath(place));
        QVERIFY(QFile::copy(loader, place + "/JavaLoader.exe"));
    }
    // A JDE folder without a loader, and a loader where no tools put it, are not listed.
    QVERIFY(QDir().mkpath(x86 + "/Research In Motion/BlackBerry JDE 9.9.9/bin"));
    QVERIFY(QDir().mkpath(x86 + "/Elsewhere/bin"));
    QVERIFY(QFile::copy(loader, x86 + "/Elsewhere/bin/JavaLoader.exe"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ProgramFiles(x86)", QDir::toNativeSeparators(x86));
    env.insert("ProgramFiles", QDir::toNativeSeparators(x64));
    // The helper reads ProgramW6432 as well as ProgramFiles. With both naming one folder, its
    // loaders must still be listed once.
    env.insert("ProgramW6432", QDir::toNativeSeparators(x64));
    // The second entry is in quotes and ends in a backslash, as PATH entries may be. The helper
    // strips both, so the expected path has a single backslash before JavaLoader.exe.
    env.insert("PATH", QDir::toNativeSeparators(home.path() + "/nothing here") + ";\""
                           + QDir::toNativeSeparators(home.path() + "/tools on path") + "\\\";"
                           + env.value("PATH"));
    const QString out = home.path() + "/found.txt";
    QCOMPARE(run(Helper, {"find", QDir::toNativeSeparators(out)}, env), 0);
    QStringList expected;
    // That is 7.1.0, 6.0.0, 5.0.0, 4.7.0 and 4.2.1, then the copy on PATH, which the helper
    // appends after sorting. The "v1.3" in the plug-in's own folder has no say: the version comes
    // from the component pack's name.
    for (int i : {3, 4, 1, 0, 2, 5})
        expected << QDir::toNativeSeparators(places[i] + "/JavaLoader.exe");
    QCOMPARE(readUtf16(out).split("\r\n", Qt::SkipEmptyParts), expected);

    // Nothing installed: an empty list.
    env.insert("ProgramFiles(x86)", QDir::toNativeSeparators(home.path() + "/none"));
    env.insert("ProgramFiles", QDir::toNativeSeparators(home.path() + "/none"));
    env.insert("ProgramW6432", QDir::toNativeSeparators(home.path() + "/none"));
    env.insert("PATH", QDir::toNativeSeparators(home.path() + "/none"));
    QCOMPARE(run(Helper, {"find", QDir::toNativeSeparators(out)}, env), 0);
    // The file still held the six paths of the first run, so this also shows that an empty result
    // overwrites an old list.
    QCOMPARE(readUtf16(out), QString());
}

// Goes through the exit codes of the helper's "loader" command: 0 with the file written, 3 for the
// simulated handheld, 1 when there is nothing to take out.
void TestWindowsProgram::tellsTheEmbeddedLoader()
{
    TestHome home;
    const QString out = home.path() + "/loader.exe";
    // A Kestrix with another loader gives that loader back, byte for byte.
    QCOMPARE(run(Helper, {"loader", QDir::toNativeSeparators(CaptureOnce), QDir::toNativeSeparators(out)}), 0);
    QCOMPARE(readFile(out), readFile(OtherLoader));
    // Without this, the checks below that no file appears would find the one just written.
    QVERIFY(QFile::remove(out));
    // The simulated handheld is not a loader to carry over.
    QCOMPARE(run(Helper, {"loader", QDir::toNativeSeparators(Kestrix), QDir::toNativeSeparators(out)}), 3);
    QVERIFY(!QFile::exists(out));
    // A program without one, and no program at all.
    QCOMPARE(run(Helper, {"loader", QDir::toNativeSeparators(OtherLoader), QDir::toNativeSeparators(out)}), 1);
    // The two cases fail at different steps with the same code: the loader opens but has no such
    // resource, while the missing program can't be opened at all.
    QCOMPARE(run(Helper, {"loader", QDir::toNativeSeparators(home.path() + "/gone.exe"), QDir::toNativeSeparators(out)}), 1);
    QVERIFY(!QFile::exists(out));
}

void TestWindowsProgram::embedOutputIsKeptAsText()
{
    TestHome home;
    // The Chinese folder name has to survive the command line, kestrix-embed's output and the
    // helper's conversion to UTF-16.
    const QString target = home.makeFolder("目标") + "/kestrix.exe";
    QVERIFY(QFile::copy(Kestrix, target));
    const QString out = home.path() + "/embed.txt";
    // The helper returns the exit code of the kestrix-embed it started, so the 0 and 1 expected
    // below are that program's own.
    const auto embed = [&](const QString &loader) {
        return run(Helper, {"embed", QDir::toNativeSeparators(Embed), QDir::toNativeSeparators(loader),
                            QDir::toNativeSeparators(target), QDir::toNativeSeparators(out)});
    };
    QCOMPARE(embed(OtherLoader), 0);
    QVERIFY2(readUtf16(out).contains("已将装载程序") && readUtf16(out).contains(QDir::toNativeSeparators(target)),
             qPrintable(readUtf16(out)));
    QCOMPARE(resource(target, L"javaload", L"JavaLoaderEXE"), readFile(OtherLoader));
    // A failure: kestrix-embed's exit status, and why, in Chinese and English.
    QVERIFY(writeFile(home.path() + "/notes.txt", "not a program"));
    // At 13 bytes the text is shorter than the 0x40 bytes kestrix-embed asks of an executable, so
    // it is refused before a copy of the target is made.
    QCOMPARE(embed(home.path() + "/notes.txt"), 1);
    QVERIFY2(readUtf16(out).contains("不是 Windows 可执行文件") && readUtf16(out).contains("is not a Windows executable"),
             qPrintable(readUtf16(out)));
    // The loader embedded by the first call must still be there after the refused one.
    QCOMPARE(resource(target, L"javaload", L"JavaLoaderEXE"), readFile(OtherLoader));
}

void TestWindowsProgram::consoleCompanionInCmd()
{
    TestHome home;
    // As a user has them: side by side in one folder, the loader in kestrix.exe alone.
    const QString bin = home.makeFolder("bin");
    QVERIFY(QFile::copy(Kestrix, bin + "/kestrix.exe"));
    QVERIFY(QFile::copy(KestrixCom, bin + "/kestrix.com"));
    QVERIFY(resource(KestrixCom, L"javaload", L"JavaLoaderEXE").isEmpty());
    QCOMPARE(versionString(KestrixCom, "OriginalFilename"), QString("kestrix.com"));
    const QString shots = home.makeFolder("shots");

    struct Typed
    {
        int status = -1;
        QString out, err;
    };
    // Typed into cmd.exe in that folder: `kestrix` is kestrix.com, which cmd waits for.
    const auto typed = [&](const QStringList &arguments, const QProcessEnvironment &env) {
        QProcess cmd;
        cmd.setWorkingDirectory(bin);
        cmd.setProcessEnvironment(env);
        cmd.start("cmd.exe", QStringList{"/c", "kestrix"} + arguments);
        Typed result;
        if (cmd.waitForFinished(120000) && cmd.exitStatus() == QProcess::NormalExit) {
            result.status = cmd.exitCode();
            result.out = QString::fromLocal8Bit(cmd.readAllStandardOutput());
            result.err = QString::fromLocal8Bit(cmd.readAllStandardError());
        }
        return result;
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");

    Typed shell = typed({"--capture", "--folder", QDir::toNativeSeparators(shots)}, env);
    QVERIFY2(shell.status == 0, qPrintable(QString::number(shell.status) + ": " + shell.err));
    QCOMPARE(shell.out, QDir::toNativeSeparators(shots + "/kxshot1.jpg") + "\r\n");
    QVERIFY(readFile(shots + "/kxshot1.jpg").startsWith("\xff\xd8"));
    QCOMPARE(QSettings("HKEY_CURRENT_USER\\SOFTWARE\\kestrix", QSettings::NativeFormat).value("jishu").toString(), QString("1"));

    env.insert("KXSIM_MODE", "nodevice");
    shell = typed({"--capture", "--folder", QDir::toNativeSeparators(shots), "--format", "both"}, env);
    QCOMPARE(shell.status, 3);
    QVERIFY(shell.out.isEmpty());
    env.remove("KXSIM_MODE");

    shell = typed({"--help"}, env);
    QCOMPARE(shell.status, 0);
    QVERIFY(shell.out.contains("--capture") && shell.out.contains("--password-stdin"));

    // Another loader put into kestrix.exe is the one kestrix.com runs.
    QCOMPARE(run(Embed, {QDir::toNativeSeparators(OtherLoader), QDir::toNativeSeparators(bin + "/kestrix.exe")}), 0);
    shell = typed({"--capture", "--folder", QDir::toNativeSeparators(shots), "--details"}, env);
    QCOMPARE(shell.status, 1);
    QVERIFY2(shell.err.contains("other loader: no handheld here"), qPrintable(shell.err));
    // A failure Kestrix has no words for says how to see the loader's own.
    QVERIFY2(!shell.err.contains("--details"), qPrintable(shell.err));
    shell = typed({"--capture", "--folder", QDir::toNativeSeparators(shots)}, env);
    QCOMPARE(shell.status, 1);
    QVERIFY2(shell.err.contains("--details"), qPrintable(shell.err));
    QCOMPARE(filesIn(shots), QStringList{"kxshot1.jpg"});
}

void TestWindowsProgram::setupHelperClosesTheConsoleCompanion()
{
    // Two captures typed into consoles, each stuck with its loader: the installer is told
    // Kestrix runs (not that another program holds its files), names it once, and may close
    // both, their loaders with them.
    TestHome home;
    const ProgramFolder program(home);
    QVERIFY(program.ready);
    const QString &bin = program.bin, &files = program.files;
    const QString out = home.path() + "/busy.txt";
    const QString shots = home.makeFolder("shots");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KXSIM_MODE", "hang");
    env.insert("KESTRIX_LOADER_TIMEOUT_MS", "600000");
    const int loadersBefore = processesNamed("JavaLoader.exe");
    QProcess captures[2];
    for (QProcess &capture : captures) {
        capture.setProcessEnvironment(env);
        capture.setWorkingDirectory(QDir::tempPath());
        capture.start(bin + "/kestrix.com", {"--capture", "--folder", QDir::toNativeSeparators(shots)});
        QVERIFY(capture.waitForStarted());
    }
    QTRY_VERIFY_WITH_TIMEOUT(processesNamed("JavaLoader.exe") >= loadersBefore + 2, 60000);

    const QStringList busyArguments{QDir::toNativeSeparators(bin), QDir::toNativeSeparators(files),
                                    QDir::toNativeSeparators(out)};
    QCOMPARE(run(Helper, QStringList{"busy"} + busyArguments), 4);
    const QStringList listed = readUtf16(out).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(listed.size(), 1);
    QVERIFY2(listed.front().endsWith("\\kestrix.com", Qt::CaseInsensitive), qPrintable(listed.front()));

    QCOMPARE(run(Helper, {"close", QDir::toNativeSeparators(bin), QDir::toNativeSeparators(files), "15"}), 0);
    // Each as Ctrl+C ends it: its loader ended, its working folder gone, and a word of it,
    // with the status Windows programs end with on Ctrl+C, never that of a saved capture.
    for (QProcess &capture : captures) {
        QVERIFY(capture.waitForFinished(10000));
        QCOMPARE(quint32(capture.exitCode()), quint32(STATUS_CONTROL_C_EXIT));
        const QByteArray err = capture.readAllStandardError();
        QVERIFY2(err.contains(inConsoleCodePage("抓图被 Ctrl+C 中断了：加载工具已结束，正在抓的这一张没有保存。")), err.constData());
    }
    QTRY_COMPARE_WITH_TIMEOUT(processesNamed("JavaLoader.exe"), loadersBefore, 10000);
    QVERIFY(home.workFoldersLeft().isEmpty());
    QCOMPARE(run(Helper, QStringList{"busy"} + busyArguments), 0);
    QCOMPARE(filesIn(shots), QStringList());
}

void TestWindowsProgram::seriesInterruptedInItsConsole()
{
    // A series in a console, Ctrl+C typed after its second file: the files saved stay, the
    // shot under way is not saved, and the status is Ctrl+C's, not success.
    TestHome home;
    const ProgramFolder program(home);
    QVERIFY(program.ready);
    const QString &bin = program.bin, &files = program.files;
    const QString shots = home.makeFolder("shots");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KXSIM_WIDTH", "64");
    env.insert("KXSIM_HEIGHT", "48");
    QProcess series;
    series.setProcessEnvironment(env);
    series.setWorkingDirectory(QDir::tempPath());
    series.start(bin + "/kestrix.com", {"--capture", "--folder", QDir::toNativeSeparators(shots), "--every", "1", "--count", "20"});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += series.readAllStandardOutput()).count('\n') >= 2, 60000);
    QCOMPARE(run(Helper, {"close", QDir::toNativeSeparators(bin), QDir::toNativeSeparators(files), "15"}), 0);
    QVERIFY(series.waitForFinished(10000));
    out += series.readAllStandardOutput();
    QCOMPARE(quint32(series.exitCode()), quint32(STATUS_CONTROL_C_EXIT));
    const QByteArray err = series.readAllStandardError();
    const int saved = int(out.count('\n'));
    QVERIFY2(err.contains(inConsoleCodePage(QString("连续抓图停止了，在此之前存了 %1 张。").arg(saved))), err.constData());
    QCOMPARE(filesIn(shots).size(), saved);
    QVERIFY(saved < 20);
    QVERIFY(home.workFoldersLeft().isEmpty());
}

// Supplies main() and runs the slots. The moc file has to be included here because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestWindowsProgram)
#include "tst_windowsprogram.moc"
