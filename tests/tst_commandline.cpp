#include "tests/support/filemetadata.h"
#include "tests/support/testsupport.h"

#include "capture/loader/loaderrun.h"


#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

const QString Kestrix = QStringLiteral(KESTRIX_EXE);

#ifdef Q_OS_WIN
// The code page of the console cmd.exe runs Kestrix in; what it prints is read in it.
unsigned consoleCodePage = CP_UTF8;
#endif

struct Run
{
    int status = -1; // -1 when it did not exit by itself
    int ended = 0;   // what ended it otherwise: the signal on Unix, the status code on Windows
    QString out;
    QString err;
};

// Kestrix's own process, with the test home's settings and no display at all.
QProcessEnvironment commandEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

void startKestrix(QProcess &process, const QStringList &arguments, const QProcessEnvironment &env = commandEnvironment())
{
    process.setProcessEnvironment(env);
#ifdef Q_OS_WIN
    // Typed into cmd.exe whose console speaks UTF-8, so that the Chinese texts come out whole
    // (in another code page they would be that code page's).
    QString line = QStringLiteral("/c chcp %1 >nul & \"%2\"").arg(consoleCodePage).arg(QDir::toNativeSeparators(Kestrix));
    for (const QString &argument : arguments)
        line += QStringLiteral(" \"%1\"").arg(argument);
    process.setProgram(QStringLiteral("cmd.exe"));
    process.setNativeArguments(line);
    process.start();
#else
    process.start(Kestrix, arguments);
#endif
}

// Windows's line ends are a console program's there; the texts are compared without them.
QString outputText(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    std::wstring wide(std::size_t(bytes.size()), L'\0');
    wide.resize(std::size_t(
        ::MultiByteToWideChar(consoleCodePage, 0, bytes.constData(), int(bytes.size()), wide.data(), int(wide.size()))));
    return QString::fromStdWString(wide).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#else
    return QString::fromUtf8(bytes);
#endif
}

Run finish(QProcess &process, const QByteArray &input = QByteArray())
{
    process.write(input);
    process.closeWriteChannel();
    Run run;
    // One that ended while the test ran the event loop is not waited for: it is done.
    const bool ended = (process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart)
        || process.waitForFinished(60000);
    if (!ended)
        return run;
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    else
        run.ended = process.exitCode();
    run.out = outputText(process.readAllStandardOutput());
    run.err = outputText(process.readAllStandardError());
    return run;
}

// Wine's cmd.exe now and then fails to start a program on a loaded machine (its status
// 9009, "Can't recognize ..."): Kestrix never ran, so it is run again, as a user would.
bool neverStarted(const Run &run)
{
#ifdef Q_OS_WIN
    return run.status == 9009 && run.err.startsWith(QStringLiteral("Can't recognize '"));
#else
    Q_UNUSED(run);
    return false;
#endif
}

Run kestrix(const QStringList &arguments, const QByteArray &input = QByteArray(),
            const QProcessEnvironment &env = commandEnvironment())
{
    for (int attempt = 1;; ++attempt) {
        QProcess process;
        startKestrix(process, arguments, env);
        const Run run = finish(process, input);
        if (!neverStarted(run) || attempt == 3)
            return run;
        qWarning("cmd.exe could not start Kestrix (attempt %d): %s", attempt, qPrintable(run.err));
    }
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool embedsTheSimulatedHandheld()
{
    return QDir::fromNativeSeparators(QStringLiteral(KESTRIX_COMMAND_LOADER))
        == QDir::fromNativeSeparators(QStringLiteral(KESTRIX_SIMHANDHELD));
}

} // namespace

// kestrix --capture: one capture without a window, run as a user runs it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpAndVersionWithoutADisplay();
    void exitStatusPerCause_data();
    void exitStatusPerCause();
    void refusedWithTheUsageLine_data();
    void refusedWithTheUsageLine();
    void windowWithoutADisplayIsTold_data();
    void windowWithoutADisplayIsTold();
    void saveFailuresAdviseTheOptions_data();
    void saveFailuresAdviseTheOptions();
    void folderUsedIsToldWhenNoneIsStored();
    void numberingAndStoredChoices();
    void formatsShareANumber();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();
    void passwordFromStandardInputFollowsTheDeviceFound();
    void noPasswordSentWithoutATerminal_data();
    void noPasswordSentWithoutATerminal();
    void withoutPasswordOnlyByItsOption_data();
    void withoutPasswordOnlyByItsOption();
    void passwordAskedOnTheTerminalWithoutEcho_data();
    void passwordAskedOnTheTerminalWithoutEcho();
    void devicePinReachesTheLoader();
    void endedFromOutsideEndsTheLoader_data();
    void endedFromOutsideEndsTheLoader();
    void shellLoopStopsAtCtrlC();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void seriesPrintsEachShotAsItIsSaved();
    void seriesSendsItsPasswordWithEachShot_data();
    void seriesSendsItsPasswordWithEachShot();
    void seriesSkipsOrStops_data();
    void seriesSkipsOrStops();
    void seriesStopsWhenItsNumberCannotBeStored();
    void seriesEndedFromOutside();
    void heldLocksAreWaitedForAWhile_data();
    void heldLocksAreWaitedForAWhile();
    void settingsThatAreNoFile_data();
    void settingsThatAreNoFile();
    void passwordKeptOutOfCoreDumps_data();
    void passwordKeptOutOfCoreDumps();
    void filesSayTheInstantOfTheCapture();
    void windowAndCommandLineShareAFolder();
};

void TestCommandLine::initTestCase()
{
    QCOMPARE(LoaderRun::canListDevices(), loaderListsDevicesHere());
    if (!embedsTheSimulatedHandheld())
        SKIP_UNLESS_CI("this build embeds another loader; the command line's tests need the simulated handheld");
}

void TestCommandLine::helpAndVersionWithoutADisplay()
{
    TestHome home;
    const Run help = kestrix({"--help"});
    QCOMPARE(help.status, 0);
    // The usage line a mistake is told with, the program named as typed.
    QVERIFY2(help.out.startsWith("用法：kestrix [--capture "), qPrintable(help.out));
    for (const char *text : {"--capture", "--folder", "--name", "--format", "--device", "--password-stdin", "--every",
                             "--count", "--skip-same", "退出状态"})
        QVERIFY2(help.out.contains(QString::fromUtf8(text)), qPrintable(help.out));
    // The values named as the usage line names them, their descriptions in one column.
    for (const char *value : {"--folder <文件夹>  ", "--name <文件名>  ", "--every <秒数>  ", "--count <张数>  "})
        QVERIFY2(help.out.contains(QString::fromUtf8(value)), value);
    QVERIFY2(!help.out.contains("<folder>") && !help.out.contains("<seconds>"), qPrintable(help.out));
    const auto column = [&](const QString &option) {
        const QString line = help.out.section("\n  " + option, 1).section('\n', 0, 0);
        qsizetype width = option.size() + 2;
        for (const QChar c : line.left(line.indexOf(QRegularExpression("\\S", QRegularExpression::NoPatternOption), line.indexOf("  ")) ))
            width += c.unicode() >= 0x2E80 ? 2 : 1;
        return width;
    };
    QCOMPARE(column("--folder"), column("--capture"));
    QCOMPARE(column("--every"), column("--capture"));
#ifdef Q_OS_WIN
    QVERIFY2(help.out.contains("-h, --help, -?, /?"), qPrintable(help.out));
#else
    QVERIFY2(help.out.contains("-h, --help, -?  "), qPrintable(help.out));
#endif
    // The table names each status once, and the loader this system runs.
    for (int status = 0; status <= 17; ++status)
        QVERIFY2(help.out.contains(QString("\n  %1  ").arg(status, 2)), qPrintable(QString::number(status)));
    const QString loaderMissing = help.out.section("\n   9  ", 1).section('\n', 0, 0);
#ifdef Q_OS_WIN
    QVERIFY2(loaderMissing.contains("JavaLoader") && !loaderMissing.contains("bjavaloader"), qPrintable(loaderMissing));
#else
    QVERIFY2(loaderMissing.contains("bjavaloader"), qPrintable(loaderMissing));
#endif
#ifdef Q_OS_WIN
    // The way Windows programs are asked for their help; in a Chinese cmd.exe the same
    // texts, in its code page, as a mistyped option's.
    const Run windowsHelp = kestrix({"/?"});
    QCOMPARE(windowsHelp.status, 0);
    QCOMPARE(windowsHelp.out, help.out);
    const Run mistyped = kestrix({"/capture"});
    consoleCodePage = 936;
    const Run chineseHelp = kestrix({"/?"}), chineseMistyped = kestrix({"/capture"});
    consoleCodePage = CP_UTF8;
    QCOMPARE(chineseHelp.out, help.out);
    QCOMPARE(chineseMistyped.status, 2);
    QCOMPARE(chineseMistyped.err, mistyped.err);
#endif
    const Run version = kestrix({"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QString("kestrix 1.2.0\n"));
    QVERIFY(help.err.isEmpty() && version.err.isEmpty());
    // Asking for help stores nothing.
    QVERIFY(!home.hasConfigValue("jishu"));
}

void TestCommandLine::exitStatusPerCause_data()
{
    QTest::addColumn<QList<QByteArray>>("sim");   // name=value pairs of the environment; CONFIG=line for kestrix.conf
    QTest::addColumn<QStringList>("arguments"); // after --capture
    QTest::addColumn<int>("status");
    // Standard error exactly, in the window's words; %1 the settings file, %2 the home folder,
    // %e one line of the system's own words (they differ per system).
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("saved");

    const QString usage = QString::fromUtf8(
        "用法：kestrix [--capture [--folder 文件夹] [--name 文件名] [--format jpeg|png|both] [--device PIN]\n"
    "                        [--password-stdin | --no-password] [--details]\n"
    "                        [--every 秒数] [--count 张数] [--skip-same]]\n"
    "      kestrix --help | --version\n"
    "用 kestrix --help 查看选项和退出状态。\n");
    QTest::newRow("saved") << QList<QByteArray>{} << QStringList{} << 0 << QString() << true;
    QTest::newRow("no device") << QList<QByteArray>{"KXSIM_MODE=nodevice"} << QStringList{} << 3
                               << QString("找不到设备：请检查 usb 线是否插好、设备是否开机；若用 --device 指定了设备 PIN，请核对它。\n")
                               << false;
    QTest::newRow("password wanted, no terminal")
        << QList<QByteArray>{"KXSIM_PASSWORD=1234"} << QStringList{} << 4
        << QString("设备设了密码：请输入设备密码再抓图。设备还剩 10 次密码机会。\n"
                   "在终端里运行 kestrix --capture 时它会询问密码；也可以用 --password-stdin 从标准输入读一行密码。\n"
                   "Kestrix 没有向设备发送任何密码。\n")
        << false;
    // Barry as released offers an empty password: the device counted it, so something went.
    QTest::newRow("password wanted, an empty one counted")
        << QList<QByteArray>{"KXSIM_PASSWORD=1234", "KXSIM_LOCK_STYLE=bjavaloader-0.19"} << QStringList{} << 4
        << QString("设备设了密码：请输入设备密码再抓图。\n"
                   "在终端里运行 kestrix --capture 时它会询问密码；也可以用 --password-stdin 从标准输入读一行密码。\n"
                   "没有密码的那次连接已被设备记为输错一次。\n")
        << false;
    QTest::newRow("password rejected")
        << QList<QByteArray>{"KXSIM_PASSWORD=1234", "KXSIM_LOCK_STYLE=bjavaloader"} << QStringList{"--password-stdin"} << 5
        << QString("设备拒绝了密码：每输错一次都会用掉设备的一次密码机会。设备还剩 9 次密码机会。\n"
                   "Kestrix 向设备发送了 1 次密码，设备没有接受。\n")
        << false;
    QTest::newRow("too few tries")
        << QList<QByteArray>{"KXSIM_PASSWORD=1234", "KXSIM_TRIES=2", "KXSIM_LOCK_STYLE=bjavaloader"} << QStringList{} << 6
        << QString("设备剩下的密码机会已不到 3 次，Kestrix 不会再试，以免设备清除自己的数据。"
                   "请先用设备厂商的桌面软件解锁设备，然后再运行一次 kestrix --capture。\n")
        << false;
    QTest::newRow("loader timed out")
        << QList<QByteArray>{"KXSIM_MODE=hang"} << QStringList{} << 10
        << QString("抓图超时：加载工具 1.5 秒内没有结束，也许设备没有响应，或 usb 线没连接好！请拔下设备重新插上再试。\n")
        << false;
    // Told so with the loader's own last words, not as a loose cable.
    QTest::newRow("no bitmap") << QList<QByteArray>{"KXSIM_MODE=nobitmap"} << QStringList{} << 11
                               << QString("加载工具已经结束，说是成功了，却没有写出屏幕截图。请再抓一次；若总是这样，请检查加载工具。\n"
                                          "加载工具说：Connecting to device over USB...\n")
                               << false;
    QTest::newRow("invalid bitmap")
        << QList<QByteArray>{"KXSIM_MODE=invalid"} << QStringList{} << 11
        << QString("截图没有保存：加载工具写出的位图已损坏，它不完整，或其中的图像数据有错。请再抓一次图。\n"
                   "Bitmap image is not valid.\n")
        << false;
    // Known before the device is contacted: told before it, no loader run, no number used.
    QTest::newRow("folder missing")
        << QList<QByteArray>{} << QStringList{"--folder", "gone"} << 12
        << QString("截图没有保存：文件夹“%2/gone”已经不存在了，也许它被删除、改名或移走了，或者它所在的磁盘已拔下。"
                   "请用 --folder 给出一个存在的文件夹，再运行一次。\n"
                   "系统说：%e\n"
                   "Cannot create file %2/gone/kxshot1.jpg.\n"
                   "Kestrix 没有运行加载工具，也没有用掉编号。\n")
        << false;
    QTest::newRow("a name that leaves the folder")
        << QList<QByteArray>{} << QStringList{"--name", "../x"} << 12
        << QString("截图没有保存：文件名里有字符“/”，文件名不能含有它。请从 --name 里去掉它，再运行一次。\n"
                   "Cannot create file %2/../x1.jpg.\n"
                   "Kestrix 没有运行加载工具，也没有用掉编号。\n")
        << false;
    // Found while saving, after the screen was read: a saving failure's status.
    QTest::newRow("numbers used up") << QList<QByteArray>{"CONFIG=jishu=2147483647"} << QStringList{} << 12
                                     << QString("截图编号已用完：请修改文件名，编号会从 1 重新开始。\n") << false;
    QTest::newRow("unknown format") << QList<QByteArray>{} << QStringList{"--format", "gif"} << 2
                                    << "不认识的格式“gif”：请用 jpeg、png 或 both。\n" + usage << false;
    QTest::newRow("a PIN that is no number")
        << QList<QByteArray>{} << QStringList{"--device", "-w1234"} << 2
        << "设备 PIN“-w1234”不对：它是不为 0、至多 8 位的十六进制数，如 2a5c3f10、0x2A5C3F10 或窗口里显示的 PIN 2A5C3F10。\n"
               + usage
        << false;
    // Told as the window tells it, and the capture goes on from 0.
    QTest::newRow("stored counter damaged")
        << QList<QByteArray>{"CONFIG=jishu=abc"} << QStringList{} << 13
        << QString("设置里保存的截图编号不是整数，现在从 0 重新开始：下一张截图是 1 号，已有的文件不会被覆盖。"
                   "'abc' is not a valid integer value.\n")
        << true;
#ifndef Q_OS_WIN
    // Said before capturing, which goes on with what could be read.
    QTest::newRow("stored settings damaged")
        << QList<QByteArray>{"CONFIG=jis"} << QStringList{} << 13
        << QString("配置文件 %1 已损坏，有些内容读不出来：读不出的文件夹、文件名或格式这次没有用上，"
                   "而是用默认的：Kestrix 启动时所在的文件夹、文件名 kxshot、格式 JPEG。"
                   "损坏的文件原样留在了 %1.damaged；下次保存设置时写入一个完好的。\n"
                   "Damaged settings file %1.\n")
        << true;
#endif
    QTest::newRow("an unknown option") << QList<QByteArray>{} << QStringList{"--colour"} << 2
                                       << "不认识的选项“--colour”。\n" + usage << false;
    QTest::newRow("a stray argument") << QList<QByteArray>{} << QStringList{"shot.jpg"} << 2
                                      << "多余的参数：shot.jpg\n" + usage << false;
}

void TestCommandLine::exitStatusPerCause()
{
    QFETCH(QList<QByteArray>, sim);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    TestHome home;
    QProcessEnvironment env = commandEnvironment();
    // A folder the window chose, so that standard error holds only what went wrong.
    QByteArray config = "[General]\nsnappath=" + home.path().toUtf8() + "\n";
    for (const QByteArray &pair : sim) {
        const QString name = QString::fromLatin1(pair.left(pair.indexOf('=')));
        const QByteArray value = pair.mid(pair.indexOf('=') + 1);
        if (name == "CONFIG")
            config += value + "\n";
        else
            env.insert(name, QString::fromUtf8(value));
    }
    home.writeConfig(config);
    QVERIFY(writeFile(home.path() + "/file", "a file, no folder"));
    env.insert("KESTRIX_LOADER_TIMEOUT_MS", "1500");
    // Paths in the system's own separators; on the line of the system's words anything.
    message.replace("%1", native(home.configFile()));
    QString pattern;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : QRegularExpression("%2(/[^“”\\s]*?)(?=”|\\.?\n)|%e").globalMatch(message)) {
        pattern += QRegularExpression::escape(message.mid(from, m.capturedStart() - from));
        pattern += m.captured() == "%e" ? QString("[^\n]+") : QRegularExpression::escape(native(home.path() + m.captured(1)));
        from = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(message.mid(from));
    const Run run = kestrix(QStringList{"--capture"} + arguments, "wrong\n", env);
    QVERIFY2(run.status == status,
             qPrintable(QString("status %1 (ended by %2): %3").arg(run.status).arg(run.ended, 0, 16).arg(run.err)));
    QVERIFY2(QRegularExpression("\\A" + pattern + "\\z").match(run.err).hasMatch(), qPrintable(run.err));
    QCOMPARE(run.err.isEmpty(), status == 0);
    // Advice a terminal user can follow: no control of the window is named.
    for (const char *control : {"文件夹列表", "抓图存到桌面", "文件名框", "重新打开 Kestrix"})
        QVERIFY2(!run.err.contains(QString::fromUtf8(control)), qPrintable(run.err));
    if (saved) {
        QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n");
        QVERIFY(QImage(home.path() + "/kxshot1.jpg").size() == QSize(480, 360));
        QCOMPARE(home.configValue("jishu"), QString("1"));
    } else {
        QVERIFY(run.out.isEmpty());
        QCOMPARE(filesIn(home.path()), QStringList{"file"});
    }
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestCommandLine::refusedWithTheUsageLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what the first line of standard error holds
    // Mistyped options never open the window: with no display it would not even start.
    QTest::newRow("--captur") << QStringList{"--captur"} << "“--captur”。是想用 --capture 吗？";
    QTest::newRow("--bogus") << QStringList{"--bogus"} << "“--bogus”";
    QTest::newRow("-capture") << QStringList{"-capture"} << "“-capture”。是想用 --capture 吗？";
    QTest::newRow("an unknown letter") << QStringList{"-x"} << "“-x”";
    QTest::newRow("an unknown option with a value") << QStringList{"--folders=pics"} << "“--folders”";
#ifdef Q_OS_WIN
    QTest::newRow("/capture") << QStringList{"/capture"} << "不认识的选项“/capture”";
#else
    QTest::newRow("/capture") << QStringList{"/capture"} << "多余的参数：/capture";
#endif
    QTest::newRow("a word") << QStringList{"shot.jpg"} << "多余的参数：shot.jpg";
    QTest::newRow("a value missing") << QStringList{"--capture", "--name"} << "--name";
    // Rules of the options, before anything reaches a device.
    QTest::newRow("--password-stdin with --no-password")
        << QStringList{"--capture", "--password-stdin", "--no-password"} << "不能一起用";
    QTest::newRow("PIN 0") << QStringList{"--capture", "--device", "0"} << "“0”";
    QTest::newRow("PIN 0x00000000") << QStringList{"--capture", "--device", "0x00000000"} << "“0x00000000”";
    QTest::newRow("a PIN with a letter past f") << QStringList{"--capture", "--device", "2a5c3f1g"} << "“2a5c3f1g”";
    QTest::newRow("a tab in the name") << QStringList{"--capture", "--name", "a\tb"} << "--name";
    QTest::newRow("--every 0") << QStringList{"--capture", "--every", "0"} << "--every 要的是 1 到 3600 之间的整秒数，不是“0”";
    QTest::newRow("--every 3601") << QStringList{"--capture", "--every", "3601"} << "“3601”";
    QTest::newRow("--every 1.5") << QStringList{"--capture", "--every", "1.5"} << "“1.5”";
    // Whole numbers as the window's boxes take them, within the window's limits.
    QTest::newRow("--every with a blank") << QStringList{"--capture", "--every", " 1"} << "“ 1”";
    QTest::newRow("--every with a sign") << QStringList{"--capture", "--every", "+1"} << "“+1”";
    QTest::newRow("--every in hexadecimal") << QStringList{"--capture", "--every", "0x10"} << "“0x10”";
    QTest::newRow("--count 0") << QStringList{"--capture", "--count", "0"} << "--count 要的是 1 到 9999 之间的张数";
    QTest::newRow("--count past the window's") << QStringList{"--capture", "--count", "10000"} << "1 到 9999 之间的张数（不给 --count 就一直抓到按 Ctrl+C），不是“10000”";
    QTest::newRow("--count past 32 bits") << QStringList{"--capture", "--count", "2147483648"} << "不是“2147483648”";
    QTest::newRow("--count many") << QStringList{"--capture", "--count", "99999999999"} << "“99999999999”";
    QTest::newRow("--count -1") << QStringList{"--capture", "--count=-1"} << "“-1”";
    QTest::newRow("an option's name without its dashes") << QStringList{"capture"} << "多余的参数：capture。是想用 --capture 吗？";
    QTest::newRow("an empty name") << QStringList{"--capture", "--name", ""} << "--name 需要一个文件名";
#ifndef Q_OS_WIN
    QTest::newRow("a hidden name") << QStringList{"--capture", "--name", "."} << "--name 不能以“.”开头";
    QTest::newRow("a name that is no UTF-8") << QStringList{"--capture", "--name", "NOT-UTF-8"} << "参数“n\\xFF\\xFE”不是 UTF-8 文本";
#endif
    QTest::newRow("--skip-same alone") << QStringList{"--capture", "--skip-same"} << "--skip-same 只和 --every 或 --count 一起用";
#ifndef Q_OS_WIN // cmd.exe ends its command at a line break
    QTest::newRow("a line break in the name") << QStringList{"--capture", "--name", "a\nb"} << "--name";
#endif
}

void TestCommandLine::refusedWithTheUsageLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    TestHome home;
#ifndef Q_OS_WIN
    // Bytes no text decodes to, as a shell passes them on.
    if (arguments.contains("NOT-UTF-8")) {
        QProcess process;
        process.setProcessEnvironment(commandEnvironment());
        process.start("/bin/sh", {"-c", QString("exec \"$0\" --capture --name \"$(printf 'n\\377\\376')\""), Kestrix});
        const Run run = finish(process);
        QVERIFY2(run.status == 2, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
        QVERIFY2(run.err.section('\n', 0, 0).contains(named), qPrintable(run.err));
        QVERIFY(filesIn(home.path()).isEmpty());
        return;
    }
#endif
    const Run run = kestrix(arguments);
    QVERIFY2(run.status == 2, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    QVERIFY2(run.err.section('\n', 0, 0).contains(named), qPrintable(run.err));
    QVERIFY2(run.err.contains("\n用法：kestrix [--capture "), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // Nothing captured, nothing stored.
    QVERIFY(filesIn(home.path()).isEmpty());
    QVERIFY(!home.hasConfigValue("jishu"));
}

void TestCommandLine::windowWithoutADisplayIsTold_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // NAME=value, besides no display at all
    QTest::addColumn<QString>("why");             // what the message holds besides the advice
#ifndef Q_OS_WIN
    // Known before Qt starts: Qt says nothing.
    QTest::newRow("no display at all") << QStringList{} << QStringList{} << "DISPLAY 和 WAYLAND_DISPLAY 都没有设置";
    QTest::newRow("a display that is not there") << QStringList{} << QStringList{"DISPLAY=:4711"} << "Qt 说：";
#endif
    QTest::newRow("a window system Qt does not have")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=nosuchplatform"} << "nosuchplatform";
    // Qt's own options still go to the window.
    QTest::newRow("Qt's -platform") << QStringList{"-platform", "nosuchplatform"} << QStringList{} << "nosuchplatform";
}

void TestCommandLine::windowWithoutADisplayIsTold()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, why);
    TestHome home;
    QProcessEnvironment env = commandEnvironment();
    for (const QString &pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    const Run run = kestrix(arguments, QByteArray(), env);
    QVERIFY2(run.status == 16, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    QVERIFY2(run.err.startsWith("Kestrix 的窗口打不开："), qPrintable(run.err));
    QVERIFY2(run.err.contains(why), qPrintable(run.err));
    QVERIFY2(run.err.endsWith("kestrix --capture（kestrix --help 列出它的选项）。\n"), qPrintable(run.err));
    QCOMPARE(run.err.contains("Qt 说："), why == "Qt 说：" || why == "nosuchplatform");
    QVERIFY(run.out.isEmpty());
}

void TestCommandLine::saveFailuresAdviseTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --capture; "HOME" the test's folder
    QTest::addColumn<QStringList>("said");      // what standard error's first line holds; "FILE" the file's path
    QTest::newRow("a folder that is a file") << QStringList{"--folder", "HOME/file"}
                                             << QStringList{"“FILE”不是文件夹", "--folder"};
    QTest::newRow("a folder that is gone") << QStringList{"--folder", "HOME/gone"} << QStringList{"已经不存在了", "--folder"};
    QTest::newRow("a character no name holds") << QStringList{"--name", "a/b"} << QStringList{"字符“/”", "--name"};
    QTest::newRow("a name too long") << QStringList{"--name", QString(251, 'a')} << QStringList{"文件名有 256", "--name"};
    QTest::newRow("a name far too long") << QStringList{"--name", QString(305, 'a')} << QStringList{"文件名有 310", "--name"};
    // The folder the window chose, gone since.
    QTest::newRow("a stored folder that is gone") << QStringList{"STORED=HOME/gone"} << QStringList{"已经不存在了", "--folder"};
}

void TestCommandLine::saveFailuresAdviseTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, said);
    TestHome home;
    QVERIFY(writeFile(home.path() + "/file", "a file, no folder"));
    QByteArray config = "[General]\nsnapname=kxshot\njishu=5\n";
    for (QString &argument : arguments) {
        argument.replace("HOME", home.path());
        if (argument.startsWith("STORED="))
            config += "snappath=" + argument.mid(7).toUtf8() + "\n";
    }
    arguments.removeIf([](const QString &argument) { return argument.startsWith("STORED="); });
    home.writeConfig(config);
    // Each run of the loader takes a line out of this file: one left is a loader never run.
    const QString modes = home.path() + "/../" + QFileInfo(home.path()).fileName() + ".modes";
    QVERIFY(writeFile(modes, "ok\n"));
    QProcessEnvironment env = commandEnvironment();
    env.insert("KXSIM_MODE_FILE", modes);
    const Run run = kestrix(QStringList{"--capture"} + arguments, QByteArray(), env);
    const QByteArray modesLeft = readFile(modes);
    QFile::remove(modes);
    QVERIFY2(run.status == 12, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    const QString first = run.err.section('\n', 0, 0);
    for (QString text : said)
        QVERIFY2(first.contains(text.replace("FILE", native(home.path() + "/file"))), qPrintable(run.err));
    QVERIFY2(first.endsWith("再运行一次。"), qPrintable(run.err));
    QVERIFY2(run.err.endsWith("\nKestrix 没有运行加载工具，也没有用掉编号。\n"), qPrintable(run.err));
    // Refused before the device was contacted: the loader never ran, the number is not spent.
    QCOMPARE(modesLeft, QByteArray("ok\n"));
    QCOMPARE(home.configValue("jishu"), QString("5"));
    QCOMPARE(filesIn(home.path()), QStringList{"file"});
}

void TestCommandLine::folderUsedIsToldWhenNoneIsStored()
{
    TestHome home;
    const QString pics = home.makeFolder("pics");
    // Nothing stored yet (as after installing): the current folder, and standard error says so.
    Run run = kestrix({"--capture"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n");
    QVERIFY2(run.err.startsWith(QString("截图存在当前文件夹 %1 里：").arg(native(home.path()))), qPrintable(run.err));
    QVERIFY2(run.err.endsWith("也可以用 --folder 给出。\n") && run.err.count('\n') == 1, qPrintable(run.err));
    // A folder given, or one the window stored: nothing to say.
    run = kestrix({"--capture", "--folder", native(pics)});
    QCOMPARE(run.out, native(pics + "/kxshot2.jpg") + "\n");
    QCOMPARE(run.err, QString());
    home.writeConfig("[General]\nsnappath=" + pics.toUtf8() + "\njishu=2\n");
    run = kestrix({"--capture"});
    QCOMPARE(run.out, native(pics + "/kxshot3.jpg") + "\n");
    QCOMPARE(run.err, QString());
    // Nothing saved: nothing said of a folder.
    home.writeConfig("[General]\n");
    SimulatedHandheld sim({{"KXSIM_MODE", "nodevice"}});
    run = kestrix({"--capture"});
    QCOMPARE(run.status, 3);
    QVERIFY2(!run.err.contains("当前文件夹"), qPrintable(run.err));
}

void TestCommandLine::numberingAndStoredChoices()
{
    TestHome home;
    const QString pics = home.makeFolder("pics"), other = home.makeFolder("other");
    home.writeConfig("[General]\nsnappath=" + pics.toUtf8() + "\nsnapname=shot\njishu=6\n");
    QVERIFY(writeFile(pics + "/shot8.jpg", "an earlier one"));

    // The stored folder, name and counter; the counter goes on past a file already there.
    Run run = kestrix({"--capture"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, native(pics + "/shot7.jpg") + "\n");
    QCOMPARE(kestrix({"--capture"}).out, native(pics + "/shot9.jpg") + "\n");
    QCOMPARE(home.configValue("jishu"), QString("9"));
    QCOMPARE(readFile(pics + "/shot8.jpg"), QByteArray("an earlier one"));

    // Another folder, this time only: the stored name's counter still goes on.
    run = kestrix({"--capture", "--folder", native(other)});
    QCOMPARE(run.out, native(other + "/shot10.jpg") + "\n");
    QCOMPARE(home.configValue("jishu"), QString("10"));
    QCOMPARE(QDir::fromNativeSeparators(home.configValue("snappath")), pics);

    // Another name: its own first free number, and the stored counter and name untouched.
    QVERIFY(writeFile(pics + "/x1.jpg", "taken"));
    run = kestrix({"--capture", "--name", "x"});
    QCOMPARE(run.out, native(pics + "/x2.jpg") + "\n");
    QCOMPARE(kestrix({"--capture", "--name", "x"}).out, native(pics + "/x3.jpg") + "\n");
    QCOMPARE(home.configValue("jishu"), QString("10"));
    QCOMPARE(home.configValue("snapname"), QString("shot"));
    // The stored name given by name is the stored name.
    QCOMPARE(kestrix({"--capture", "--name", "shot"}).out, native(pics + "/shot11.jpg") + "\n");
    QCOMPARE(home.configValue("jishu"), QString("11"));

    // A relative folder is the current folder's.
    run = kestrix({"--capture", "--folder", "pics", "--name", "rel"});
    QCOMPARE(run.out, native(pics + "/rel1.jpg") + "\n");
}

void TestCommandLine::formatsShareANumber()
{
    TestHome home;
    home.writeConfig("[General]\nformat=both\n");
    QVERIFY(writeFile(home.path() + "/kxshot1.png", "an earlier PNG"));
    // The stored format: both files, one number free for both.
    Run run = kestrix({"--capture"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, native(home.path() + "/kxshot2.jpg") + "\n" + native(home.path() + "/kxshot2.png") + "\n");
    QCOMPARE(readFile(home.path() + "/kxshot1.png"), QByteArray("an earlier PNG"));
    QVERIFY(!QFile::exists(home.path() + "/kxshot1.jpg"));
    const QImage png(home.path() + "/kxshot2.png"), jpeg(home.path() + "/kxshot2.jpg");
    QCOMPARE(png.size(), QSize(480, 360));
    QCOMPARE(jpeg.size(), QSize(480, 360));
    // A format given is for this capture alone.
    run = kestrix({"--capture", "--format", "png"});
    QCOMPARE(run.out, native(home.path() + "/kxshot3.png") + "\n");
    QCOMPARE(home.configValue("format"), QString("both"));
    QCOMPARE(home.configValue("jishu"), QString("3"));
}

void TestCommandLine::passwordFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("tries"); // left afterwards, of 10
    QTest::newRow("console loader, right") << QByteArray("console") << QByteArray("s3cret\n") << 0 << 10;
    QTest::newRow("console loader, wrong") << QByteArray("console") << QByteArray("guess\nsecond guess\n") << 5 << 9;
    QTest::newRow("console loader, empty line") << QByteArray("console") << QByteArray("\n") << 4 << 10;
    QTest::newRow("console loader, no input") << QByteArray("console") << QByteArray() << 4 << 10;
    // Read before the first run and sent on it, so a wrong one costs exactly one try.
    QTest::newRow("bjavaloader, right") << QByteArray("bjavaloader") << QByteArray("s3cret\r\n") << 0 << 10;
    QTest::newRow("bjavaloader, wrong") << QByteArray("bjavaloader") << QByteArray("guess\ns3cret\n") << 5 << 9;
}

void TestCommandLine::passwordFromStandardInputFollowsTheDeviceFound()
{
    if (!LoaderRun::canListDevices())
        QSKIP("this platform's loader does not list devices");
    // The device chosen last is gone, another is there: the loader found none with the
    // first PIN, so the password goes to the one it then reaches, once.
    TestHome home;
    home.writeConfig("[General]\ndevicepin=2A5C3F10\n");
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PINS", "3b6d4e21"}, {"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_STATE", state.toUtf8()},
                           {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_ECHO", "1"}});
    const Run run = kestrix({"--capture", "--password-stdin", "--details"}, "s3cret\n");
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n");
    QCOMPARE(run.err.count("Command line:"), 2); // the one not found, then the one there
    QCOMPARE(triesLeft(state) < 0 ? 10 : triesLeft(state), 10);
    QCOMPARE(home.configValue("devicepin"), QString("3B6D4E21"));
}

void TestCommandLine::passwordFromStandardInput()
{
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(int, tries);
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_STATE", state.toUtf8()}, {"KXSIM_LOCK_STYLE", style}});
    const Run run = kestrix({"--capture", "--password-stdin"}, input);
    QVERIFY2(run.status == status, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    QCOMPARE(triesLeft(state) < 0 ? 10 : triesLeft(state), tries);
    QCOMPARE(QFile::exists(home.path() + "/kxshot1.jpg"), status == 0);
    // The secret is shown nowhere.
    QVERIFY(!run.out.contains("s3cret") && !run.err.contains("s3cret") && !run.err.contains("guess"));
    if (status == 5) {
        QVERIFY2(run.err.contains("设备拒绝了密码：每输错一次都会用掉设备的一次密码机会。"), qPrintable(run.err));
        QVERIFY2(run.err.contains("Kestrix 向设备发送了 1 次密码，设备没有接受。"), qPrintable(run.err));
        QVERIFY(!run.err.contains("没有向设备发送任何密码"));
    }
}

void TestCommandLine::noPasswordSentWithoutATerminal_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<bool>("askedBefore"); // the device asked at an earlier capture
    QTest::newRow("console loader, first time") << QByteArray("console") << false;
    QTest::newRow("console loader, asked before") << QByteArray("console") << true;
    QTest::newRow("bjavaloader, asked before") << QByteArray("bjavaloader") << true;
}

void TestCommandLine::noPasswordSentWithoutATerminal()
{
    QFETCH(QByteArray, style);
    QFETCH(bool, askedBefore);
    TestHome home;
    if (askedBefore)
        home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "7\n"));
    // Every run of the loader is counted in this file.
    SimulatedHandheld sim({{"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_STATE", state.toUtf8()}, {"KXSIM_LOCK_STYLE", style},
                           {"KXSIM_ECHO", "1"}});
    const Run run = kestrix({"--capture", "--details"}, "s3cret\n");
    QCOMPARE(run.status, 4);
    QCOMPARE(triesLeft(state), 7);
    // On a line of its own after what the loader said.
    QVERIFY2(("\n" + run.err).contains("\n设备设了密码：请输入设备密码再抓图。"), qPrintable(run.err));
    QVERIFY(run.err.contains("--password-stdin"));
    // Known to want one, the device is not even reached.
    QCOMPARE(run.err.contains("Command line:"), !askedBefore);
    QVERIFY(!run.err.contains("Command line: -w"));
    // The flag of the device that asked: by its PIN, once it named it.
    if (askedBefore)
        QCOMPARE(home.configValue("askpassword"), QString("1"));
    else
        QCOMPARE(home.configValue("passwordpins"), QString("2A5C3F10"));
    QVERIFY(filesIn(home.path()) == QStringList{"tries"});
}

void TestCommandLine::withoutPasswordOnlyByItsOption_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("locked"); // the device still has its password
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("loaderRan");
    QTest::addColumn<int>("tries"); // left afterwards, of 7
    // A reflex Enter is no answer: nothing is sent.
    QTest::newRow("empty line") << QStringList{"--password-stdin"} << false << 4 << false << 7;
    // The password taken off the device: captured, and no longer asked first.
    QTest::newRow("--no-password, password gone") << QStringList{"--no-password"} << false << 0 << true << 7;
    // Still locked: bjavaloader, given no password, sends none and the device counts nothing.
    QTest::newRow("--no-password, still locked") << QStringList{"--no-password"} << true << 4 << true << 7;
}

void TestCommandLine::withoutPasswordOnlyByItsOption()
{
    QFETCH(QStringList, options);
    QFETCH(bool, locked);
    QFETCH(int, status);
    QFETCH(bool, loaderRan);
    QFETCH(int, tries);
    TestHome home;
    home.writeConfig("[General]\naskpassword=1\n");
    const QString state = home.path() + "/tries";
    QVERIFY(writeFile(state, "7\n"));
    std::optional<SimulatedHandheld> sim;
    if (locked)
        sim.emplace(std::initializer_list<std::pair<const char *, QByteArray>>{
            {"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_STATE", state.toUtf8()}, {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_ECHO", "1"}});
    else
        sim.emplace(std::initializer_list<std::pair<const char *, QByteArray>>{{"KXSIM_ECHO", "1"}});
    const Run run = kestrix(QStringList{"--capture", "--details"} + options, "\n");
    QVERIFY2(run.status == status, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    QCOMPARE(run.err.contains("Command line:"), loaderRan);
    QVERIFY(!run.err.contains("Command line: -w"));
    QCOMPARE(triesLeft(state) < 0 ? 7 : triesLeft(state), tries);
    QCOMPARE(QFile::exists(home.path() + "/kxshot1.jpg"), status == 0);
    QCOMPARE(home.configValue("askpassword") == "1", status != 0);
}

void TestCommandLine::passwordAskedOnTheTerminalWithoutEcho_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("prompt");    // what the terminal shows before the password
    QTest::addColumn<bool>("interrupted");     // Ctrl+C typed at the prompt instead
    QTest::newRow("asked") << QStringList{"--capture"} << QByteArray("设备设了密码，请输入设备密码。") << false;
    // Read before the device is contacted, and no more shown than when asked.
    QTest::newRow("--password-stdin") << QStringList{"--capture", "--password-stdin"}
                                      << QByteArray("设备密码（--password-stdin，输入时不显示）：") << false;
    QTest::newRow("Ctrl+C when asked") << QStringList{"--capture"} << QByteArray("设备设了密码，请输入设备密码。") << true;
    QTest::newRow("Ctrl+C at --password-stdin") << QStringList{"--capture", "--password-stdin"}
                                                << QByteArray("（--password-stdin，输入时不显示）：") << true;
}

void TestCommandLine::passwordAskedOnTheTerminalWithoutEcho()
{
#ifndef Q_OS_UNIX
    QSKIP("a pseudo-terminal of Unix");
#else
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, prompt);
    QFETCH(bool, interrupted);
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_PASSWORD", "s3cret"}, {"KXSIM_STATE", state.toUtf8()}});
    const QByteArray program = QFile::encodeName(Kestrix);
    // Made before the fork: this process has threads, and between fork and exec the child
    // may only make calls that take no lock (unsetenv takes the environment's).
    QList<QByteArray> environment;
    for (const QString &variable : QProcessEnvironment::systemEnvironment().toStringList())
        if (!variable.startsWith("DISPLAY=") && !variable.startsWith("QT_QPA_PLATFORM="))
            environment << QFile::encodeName(variable);
    std::vector<char *> envp;
    for (QByteArray &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    QList<QByteArray> argumentBytes{program};
    for (const QString &argument : arguments)
        argumentBytes << argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        ::execve(program.constData(), argv.data(), envp.data());
        ::_exit(127);
    }
    QByteArray seen;
    // Reads what the terminal shows until `until` appears or the program has closed it.
    const auto readUntil = [&](const QByteArray &until) {
        for (int waited = 0; waited < 60000 && !seen.contains(until);) {
            pollfd fd{terminal, POLLIN, 0};
            const int ready = ::poll(&fd, 1, 100);
            waited += 100;
            if (ready <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return;
            seen.append(buffer, n);
        }
    };
    readUntil("设备密码");
    readUntil("：");
    QVERIFY2(seen.contains(prompt), seen.constData());
    const QByteArray shown = seen;
    // The terminal's own echo is off while the password is typed.
    termios mode{};
    QVERIFY(::tcgetattr(terminal, &mode) == 0);
    QVERIFY(!(mode.c_lflag & ECHO));
    if (interrupted) {
        QCOMPARE(::write(terminal, "s3c\x03", 4), ssize_t(4)); // the terminal's Ctrl+C
    } else {
        QCOMPARE(::write(terminal, "s3cret\n", 7), ssize_t(7));
        readUntil("kxshot1.jpg");
    }
    readUntil("\n\n"); // whatever comes until the terminal closes
    int status = -1;
    pid_t ended = 0;
    for (int waited = 0; waited < 30000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; waited += 50)
        QTest::qWait(50);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QVERIFY(::tcgetattr(terminal, &mode) == 0);
    ::close(terminal);
    QVERIFY2(ended == child, seen.constData());
    QVERIFY2(!seen.contains("s3c"), seen.constData());
    if (interrupted) {
        // Echo is back, nothing was sent, and Kestrix ended by the signal as a shell expects.
        QVERIFY(mode.c_lflag & ECHO);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT, seen.constData());
        QVERIFY(filesIn(home.path()) == QStringList{} || filesIn(home.path()) == QStringList{"tries"});
        QVERIFY(home.workFoldersLeft().isEmpty());
        QVERIFY(!QFileInfo::exists(state) || triesLeft(state) == 10);
        return;
    }
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(seen.mid(shown.size()).contains(QFile::encodeName(home.path() + "/kxshot1.jpg")), seen.constData());
    QCOMPARE(triesLeft(state), 10);
#endif
}

void TestCommandLine::devicePinReachesTheLoader()
{
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_ECHO", "1"}});
    // As JavaLoader takes it: -p<PIN> before -u; in each form the PIN is written, the
    // window's own too.
    for (const char *pin : {"0x2A5C3F10", "0X2a5c3f10", "PIN 2A5C3F10", "2a5c3f10"}) {
        const Run run = kestrix({"--capture", "--device", pin, "--details"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("Command line: -p2A5C3F10 -u screenshot "), qPrintable(run.err));
    }

    // Two handhelds: the one given is captured; one that is not there is told, and no other
    // taken in its place; with none given the command line has no one to ask which.
    SimulatedHandheld two({{"KXSIM_PINS", "2a5c3f10,1234abcd"}});
    QCOMPARE(kestrix({"--capture", "--device", "1234ABCD"}).out, native(home.path() + "/kxshot5.jpg") + "\n");
    const Run gone = kestrix({"--capture", "--device", "99"});
    QCOMPARE(gone.status, 3);
    // With the ones that are there, where the loader lists them.
    QCOMPARE(gone.err, QString("找不到设备：请检查 usb 线是否插好、设备是否开机；若用 --device 指定了设备 PIN，请核对它。\n")
                           + (LoaderRun::canListDevices()
                                  ? QString("现在插着的设备：\n"
                                            "  PIN 2A5C3F10    Kestrix simulated handheld\n"
                                            "  PIN 1234ABCD    Kestrix simulated handheld\n"
                                            "用 --device 加上其中一台的 PIN 再运行一次，例如：kestrix --capture --device 2A5C3F10\n")
                                  : QString()));
    // The listing is another run of the loader: its words are told apart from the capture's.
    if (LoaderRun::canListDevices()) {
        const Run told = kestrix({"--capture", "--device", "99", "--details"});
        QVERIFY2(told.err.contains("\n列出插着的设备时加载工具说：\n2a5c3f10, Kestrix simulated handheld\n"), qPrintable(told.err));
        const Run listed = kestrix({"--capture", "--details"});
        QVERIFY2(listed.err.contains("No device selected, or PIN not found\n列出插着的设备时加载工具说：\n2a5c3f10, "),
                 qPrintable(listed.err));
    }
    // None given: each is listed with how to name it.
    const Run several = kestrix({"--capture"});
    // Where the loader lists no devices, "none found" is all that can be told.
    QCOMPARE(several.status, LoaderRun::canListDevices() ? 15 : 3);
    if (LoaderRun::canListDevices())
        QCOMPARE(several.err, QString("插着 2 台设备，没有指定抓哪一台：\n"
                                  "  PIN 2A5C3F10    Kestrix simulated handheld\n"
                                  "  PIN 1234ABCD    Kestrix simulated handheld\n"
                                  "请用 --device 加上其中一台的 PIN 再运行一次，例如：kestrix --capture --device 2A5C3F10\n"));
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg", "kxshot3.jpg", "kxshot4.jpg", "kxshot5.jpg"}));
    // A PIN given is not remembered as the window's choice.
    QVERIFY(!home.hasConfigValue("devicepin"));
}

void TestCommandLine::endedFromOutsideEndsTheLoader_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("named");
#ifdef Q_OS_UNIX
    QTest::newRow("Ctrl+C") << int(SIGINT) << "Ctrl+C";
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
    QTest::newRow("the terminal closed") << int(SIGHUP) << "SIGHUP";
#endif
}

void TestCommandLine::endedFromOutsideEndsTheLoader()
{
#ifndef Q_OS_UNIX
    QSKIP("Unix signals; tst_windowsprogram sends a console its Ctrl+C");
#else
    QFETCH(int, signal);
    QFETCH(QString, named);
    TestHome home;
    // A loader that never ends, nor does the helper it starts.
    SimulatedHandheld sim({{"KXSIM_MODE", "hang"}});
    // Run from a cron job or env -i: no HOME, which comes from the password database then.
    QProcessEnvironment env = commandEnvironment();
    env.remove("HOME");
    QProcess process;
    startKestrix(process, {"--capture", "--details"}, env);
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardError()).contains("Waiting for device"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardError()).contains("helper pid "), 30000);
    const qint64 helper = said.mid(said.indexOf("helper pid ") + 11).split('\n').first().trimmed().toLongLong();
    QVERIFY(processAlive(helper));
    const QList<QByteArray> helperEnvironment = readFile(QString("/proc/%1/environ").arg(helper)).split('\0');
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    QVERIFY2(helperEnvironment.contains("HOME=" + QByteArray(user->pw_dir)), user->pw_dir);
    ::kill(pid_t(process.processId()), signal);
    const Run run = finish(process);
    // Ended by the signal itself once the loader and its folder are gone: the shell sees
    // the signal, not a status that says it was handled.
    QCOMPARE(run.status, -1);
    QCOMPARE(run.ended, signal);
    const QString told = run.err.section('\n', -2, -2);
    QVERIFY2(told.startsWith("抓图被 " + named) && told.endsWith("中断了：加载工具已结束，正在抓的这一张没有保存。"),
             qPrintable(run.err));
    QTRY_VERIFY(!processAlive(helper));
    QVERIFY(home.workFoldersLeft().isEmpty());
    QVERIFY(filesIn(home.path()).isEmpty());
#endif
}

void TestCommandLine::shellLoopStopsAtCtrlC()
{
#ifndef Q_OS_UNIX
    QSKIP("a Unix shell's loop");
#else
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    // As typed at a terminal: Ctrl+C reaches the shell and Kestrix, its foreground job, at once.
    QProcess shell;
    shell.setProcessEnvironment(commandEnvironment());
    shell.setChildProcessModifier([] { ::setpgid(0, 0); });
    shell.start("bash", {"-c", "for i in 1 2 3; do \"$0\" --capture --folder \"$1\" --every 60; done; echo loop went on",
                         Kestrix, home.path()});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += shell.readAllStandardOutput()).endsWith(".jpg\n"), 30000);
    ::kill(-pid_t(shell.processId()), SIGINT);
    const Run run = finish(shell);
    QCOMPARE(run.ended, SIGINT);
    QVERIFY2(!(out + run.out.toUtf8()).contains("loop went on"), out.constData());
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QVERIFY(home.workFoldersLeft().isEmpty());
#endif
}

void TestCommandLine::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("closed"); // standard output closed, else the full device
    QTest::addColumn<int>("saved");   // files saved and told on standard error
    for (const bool closed : {false, true}) {
        const char *how = closed ? "closed" : "full";
        QTest::addRow("a capture, output %s", how) << QStringList{"--capture"} << closed << 1;
        // The first path that cannot be printed ends the series: the script is not told more.
        QTest::addRow("a series, output %s", how) << QStringList{"--capture", "--count", "3"} << closed << 1;
        QTest::addRow("--help, output %s", how) << QStringList{"--help"} << closed << 0;
        QTest::addRow("--version, output %s", how) << QStringList{"--version"} << closed << 0;
    }
}

void TestCommandLine::outputThatCannotBeWritten()
{
#ifndef Q_OS_UNIX
    QSKIP("/dev/full and a closed descriptor of Unix");
#else
    QFETCH(QStringList, arguments);
    QFETCH(bool, closed);
    QFETCH(int, saved);
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    QProcess process;
    if (closed)
        process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    else
        process.setStandardOutputFile("/dev/full");
    startKestrix(process, arguments + (saved > 0 ? QStringList{"--folder", home.path()} : QStringList{}));
    const Run run = finish(process);
    QVERIFY2(run.status == 17, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    const QString why = closed ? QString::fromLocal8Bit(std::strerror(EBADF)) : QString::fromLocal8Bit(std::strerror(ENOSPC));
    if (saved == 0) {
        QCOMPARE(run.err, "kestrix：写不进标准输出：" + why + "\n");
        return;
    }
    // Where the file went, on the stream that still works; nothing else saved.
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QCOMPARE(run.err, "截图已保存：" + home.path() + "/kxshot1.jpg\n但它的路径写不进标准输出：" + why + "\n");
    QVERIFY(QImage(home.path() + "/kxshot1.jpg").size() == QSize(64, 48));
    // Never inside a file Kestrix wrote, which a closed descriptor's number could have been.
    QVERIFY(!readFile(home.configFile()).contains(".jpg"));
    QCOMPARE(home.configValue("jishu"), QString("1"));
    QVERIFY(home.workFoldersLeft().isEmpty());
#endif
}

void TestCommandLine::seriesPrintsEachShotAsItIsSaved()
{
    // The second shot's device waits for the test: by then the first path is out.
    TestHome home;
    const QString modes = home.makeFolder("device") + "/modes", go = home.path() + "/device/go";
    QVERIFY(writeFile(modes, "ok\nwait\nok\n"));
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_MODE_FILE", modes.toLocal8Bit()},
                           {"KXSIM_GO_FILE", go.toLocal8Bit()}});
    const QString pics = home.makeFolder("pics");
    QProcess process;
    startKestrix(process, {"--capture", "--folder", pics, "--every", "1", "--count", "3"});
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains('\n') || process.state() == QProcess::NotRunning;
        },
        60000));
    QCOMPARE(outputText(out), native(pics + "/kxshot1.jpg") + "\n");
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(filesIn(pics), QStringList{"kxshot1.jpg"});
    QVERIFY(writeFile(go, ""));
    const Run run = finish(process);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(outputText(out) + run.out, native(pics + "/kxshot1.jpg") + "\n" + native(pics + "/kxshot2.jpg") + "\n"
                                            + native(pics + "/kxshot3.jpg") + "\n");
    QCOMPARE(home.configValue("jishu"), QString("3"));
}

void TestCommandLine::seriesSendsItsPasswordWithEachShot_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("namesPin");
    QTest::newRow("JavaLoader: asks on its console, names no device") << QByteArray("console") << QByteArray("0");
    QTest::newRow("bjavaloader: names the device") << QByteArray("bjavaloader") << QByteArray("1");
}

void TestCommandLine::seriesSendsItsPasswordWithEachShot()
{
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, namesPin);
    TestHome home;
    const QString state = home.path() + "/tries";
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}, {"KXSIM_PASSWORD", "secret42"},
                           {"KXSIM_STATE", state.toUtf8()}, {"KXSIM_LOCK_STYLE", style}, {"KXSIM_NAME_PIN", namesPin},
                           {"KXSIM_ECHO", "1"}});
    const Run run = kestrix({"--capture", "--count", "3", "--password-stdin", "--details"}, "secret42\n");
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n" + native(home.path() + "/kxshot2.jpg") + "\n"
                          + native(home.path() + "/kxshot3.jpg") + "\n");
    QCOMPARE(run.err.count("Command line:"), 3); // one run a shot, each with the password
    QCOMPARE(triesLeft(state), 10);

    // A device that does not take it: one try, and the series ends there.
    qputenv("KXSIM_PASSWORD", "other");
    const Run swapped = kestrix({"--capture", "--count", "3", "--password-stdin", "--details"}, "secret42\n");
    QCOMPARE(swapped.status, 5);
    QCOMPARE(swapped.err.count("Command line:"), 1);
    QVERIFY2(swapped.err.contains("Kestrix 向设备发送了 1 次密码，设备没有接受。"), qPrintable(swapped.err));
    QVERIFY(!swapped.err.contains("没有向设备发送任何密码"));
    QCOMPARE(triesLeft(state), 9);
}

void TestCommandLine::seriesSkipsOrStops_data()
{
    QTest::addColumn<QList<QByteArray>>("sim"); // MODES=lines for a mode file
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::newRow("the same screen skipped") << QList<QByteArray>{"KXSIM_CLOCK=12:00:00.000"}
                                             << QStringList{"--count", "3", "--skip-same"} << 0
                                             << QString("第 2 张与上一张存下的完全相同，没有保存。\n"
                                                        "第 3 张与上一张存下的完全相同，没有保存。\n");
    QTest::newRow("unplugged at the second shot")
        << QList<QByteArray>{"MODES=ok\nnodevice\nok\n"} << QStringList{"--count", "3"} << 3
        << QString("连续抓图在第 2 张停止了（在此之前存了 1 张）：\n"
                   "找不到这组连续抓图的设备（PIN 2A5C3F10）：请检查 usb 线是否插好、设备是否开机。");
    // Another handheld on the cable from the second shot on, locked: nothing goes to it.
    // Where the loader lists no devices, it cannot be named.
    QTest::newRow("another device swapped in")
        << QList<QByteArray>{"MODES=ok\npins=3b6d4e21\npins=3b6d4e21\n", "KXSIM_PASSWORD=secret42",
                             "KXSIM_LOCKED=3b6d4e21", "KXSIM_LOCK_STYLE=bjavaloader"}
        << QStringList{"--count", "3"} << 3
        << (LoaderRun::canListDevices()
                ? QString("连续抓图在第 2 张停止了（在此之前存了 1 张）：\n"
                          "插着的是另一台设备（PIN 3B6D4E21），不是这组连续抓图的设备（PIN 2A5C3F10）：连续抓图只抓第一张抓到的那台设备。"
                          "Kestrix 没有抓它，也没有向它发送任何东西；要抓它，请另开始一次抓图。\n")
                : QString("连续抓图在第 2 张停止了（在此之前存了 1 张）：\n"
                          "找不到这组连续抓图的设备（PIN 2A5C3F10）：请检查 usb 线是否插好、设备是否开机。"
                          "连续抓图只抓第一张抓到的那台设备：换插上的另一台设备不会被抓，也不会收到任何东西。\n"));
    QTest::newRow("no bitmap at the second shot")
        << QList<QByteArray>{"MODES=ok\nnobitmap\n"} << QStringList{"--every", "1", "--count", "2"} << 11
        << QString("连续抓图在第 2 张停止了（在此之前存了 1 张）：\n");
}

void TestCommandLine::seriesSkipsOrStops()
{
    QFETCH(QList<QByteArray>, sim);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, err);
    TestHome home;
    QProcessEnvironment env = commandEnvironment();
    env.insert("KXSIM_WIDTH", "64");
    env.insert("KXSIM_HEIGHT", "48");
    for (const QByteArray &pair : sim) {
        const QString name = QString::fromLatin1(pair.left(pair.indexOf('=')));
        const QByteArray value = pair.mid(pair.indexOf('=') + 1);
        if (name == "MODES") {
            QVERIFY(writeFile(home.path() + "/../" + QFileInfo(home.path()).fileName() + ".modes", value));
            env.insert("KXSIM_MODE_FILE", home.path() + "/../" + QFileInfo(home.path()).fileName() + ".modes");
        } else {
            env.insert(name, QString::fromUtf8(value));
        }
    }
    const Run run = kestrix(QStringList{"--capture", "--folder", home.path()} + arguments, QByteArray(), env);
    QFile::remove(home.path() + "/../" + QFileInfo(home.path()).fileName() + ".modes");
    QVERIFY2(run.status == status, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    // One file, printed once; what stopped the series, and at which shot.
    QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n");
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    QVERIFY(home.workFoldersLeft().isEmpty());
}

void TestCommandLine::seriesStopsWhenItsNumberCannotBeStored()
{
#ifndef Q_OS_UNIX
    QSKIP("a settings file made unwritable; the store is the registry on Windows");
#else
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    QProcess process;
    startKestrix(process, {"--capture", "--folder", home.path(), "--every", "1", "--count", "5"});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).endsWith(".jpg\n"), 30000);
    // From the second shot on no settings file can be written.
    QVERIFY(QFile::remove(home.configFile()));
    QVERIFY(QDir().mkpath(home.configFile()));
    const Run run = finish(process);
    out += run.out.toUtf8();
    QVERIFY2(run.status == 13, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    // The second file is saved and told, and the series goes no further; the warning once.
    QCOMPARE(filesIn(home.path()), (QStringList{"kxshot1.jpg", "kxshot2.jpg"}));
    QCOMPARE(QString::fromUtf8(out), home.path() + "/kxshot1.jpg\n" + home.path() + "/kxshot2.jpg\n");
    QVERIFY2(run.err.startsWith("连续抓图在第 2 张后停止了：这一张的编号没能存进设置（见下）。\n截图已保存：" + home.path()
                                + "/kxshot2.jpg\n"),
             qPrintable(run.err));
    QCOMPARE(run.err.count("编号没能存进设置，"), 1);
    QVERIFY(home.workFoldersLeft().isEmpty());
#endif
}

void TestCommandLine::seriesEndedFromOutside()
{
#ifndef Q_OS_UNIX
    QSKIP("Unix signals; on Windows the loader's job object ends it with Kestrix");
#else
    TestHome home;
    SimulatedHandheld sim({{"KXSIM_WIDTH", "64"}, {"KXSIM_HEIGHT", "48"}});
    QProcess process;
    startKestrix(process, {"--capture", "--folder", home.path(), "--every", "60"});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).endsWith(".jpg\n"), 30000);
    ::kill(pid_t(process.processId()), SIGINT);
    const Run run = finish(process);
    QCOMPARE(run.ended, SIGINT);
    QCOMPARE(run.err, QString("抓图被 Ctrl+C 中断了。连续抓图停止了，在此之前存了 1 张。\n"));
    QCOMPARE(filesIn(home.path()), QStringList{"kxshot1.jpg"});
    QVERIFY(home.workFoldersLeft().isEmpty());
#endif
}

void TestCommandLine::heldLocksAreWaitedForAWhile_data()
{
    QTest::addColumn<QString>("lock");   // beside the settings file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");   // on standard error
    QTest::addColumn<QString>("counter"); // the stored counter afterwards
    // The settings' own lock: the number cannot be stored, the screenshot is saved anyway.
    QTest::newRow("the settings' lock") << "kestrix.conf.lock" << 13 << "锁住它超过了 5 秒" << "";
    // The counter's: taken without it after the wait, and stored.
    QTest::newRow("the counter's lock") << "kestrix-counter.lock" << 13 << "占着截图编号的锁" << "1";
}

void TestCommandLine::heldLocksAreWaitedForAWhile()
{
#ifndef Q_OS_UNIX
    QSKIP("the registry takes no lock file; the counter's lock is the same code on both");
#else
    QFETCH(QString, lock);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, counter);
    TestHome home;
    home.writeConfig("[General]\nsnapname=k\n");
    // Held by a live process: this one.
    QLockFile held(QFileInfo(home.configFile()).absolutePath() + "/" + lock);
    QVERIFY(held.tryLock(0));
    QElapsedTimer clock;
    clock.start();
    const Run run = kestrix({"--capture", "--folder", home.path()});
    QVERIFY2(run.status == status, qPrintable(QString("status %1: %2").arg(run.status).arg(run.err)));
    QVERIFY(clock.elapsed() < 50000); // waited for a while, not for ever
    QCOMPARE(run.out, native(home.path() + "/k1.jpg") + "\n");
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(home.hasConfigValue("jishu") ? home.configValue("jishu") : QString(), counter);
    QVERIFY(held.isLocked());
#endif
}

void TestCommandLine::settingsThatAreNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a FIFO") << "fifo" << "在它的位置上是一个命名管道，不是普通文件";
    QTest::newRow("a link to /dev/zero") << "/dev/zero" << "在它的位置上是一个设备或别的特殊文件，不是普通文件";
    QTest::newRow("a link to /dev/urandom") << "/dev/urandom" << "在它的位置上是一个设备或别的特殊文件，不是普通文件";
    QTest::newRow("2 MiB") << "large" << "它有 2097152 字节，比任何配置文件都大得多（最多 1 MiB）";
}

void TestCommandLine::settingsThatAreNoFile()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs and device links are Unix's; the registry holds what its values can");
#else
    // Not read, not replaced: told as unreadable settings, and the capture goes on with the
    // defaults, at once, under a memory limit that reading /dev/zero would pass.
    QFETCH(QString, kind);
    QFETCH(QString, why);
    TestHome home;
    const QString config = home.configFile();
    QFile::remove(config);
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(config).constData(), 0600) == 0);
    else if (kind == "large")
        QVERIFY(writeFile(config, "[General]\njishu=1\n" + QByteArray(2 * 1024 * 1024 - 18, '#')));
    else
        QVERIFY(QFile::link(kind, config));
    const QFileInfo before(config);
    const QByteArray content = kind == "large" ? readFile(config) : QByteArray();
    QProcess process;
#ifndef __SANITIZE_ADDRESS__ // which maps more than any such limit allows
    process.setChildProcessModifier([] {
        const struct rlimit limit{2048ull << 20, 2048ull << 20}; // prlimit --as
        ::setrlimit(RLIMIT_AS, &limit);
    });
#endif
    startKestrix(process, {"--capture", "--folder", home.path()});
    const Run run = finish(process);
    QCOMPARE(run.status, 13);
    QVERIFY2(run.err.startsWith(QString("读不出配置文件 %1：%2。").arg(native(config), why)), qPrintable(run.err));
    QCOMPARE(run.out, native(home.path() + "/kxshot1.jpg") + "\n");
    const QFileInfo after(config);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    if (kind == "large")
        QCOMPARE(readFile(config), content);
    QVERIFY(!QFile::exists(config + ".damaged"));
#endif
}

void TestCommandLine::passwordKeptOutOfCoreDumps_data()
{
    QTest::addColumn<bool>("password");
    // Without a password the same abort leaves a core: the test can see one.
    QTest::newRow("no password held") << false;
    QTest::newRow("password held") << true;
}

void TestCommandLine::passwordKeptOutOfCoreDumps()
{
#ifndef Q_OS_LINUX
    QSKIP("core dumps as Linux writes them");
#else
    QFETCH(bool, password);
    const QByteArray pattern = readFile("/proc/sys/kernel/core_pattern").trimmed();
    if (pattern.startsWith('|') || pattern.contains('/'))
        SKIP_UNLESS_CI("the system's cores go elsewhere than the dumping process's folder (core_pattern " + pattern + ")");
    TestHome home;
    const QString cores = home.makeFolder("cores");
    const QByteArray secret = "kx-core-secret-7391";
    SimulatedHandheld sim(password ? std::initializer_list<std::pair<const char *, QByteArray>>{
                                         {"KXSIM_PASSWORD", secret}, {"KXSIM_LOCK_STYLE", "bjavaloader"}, {"KXSIM_MODE", "hang"}}
                                   : std::initializer_list<std::pair<const char *, QByteArray>>{{"KXSIM_MODE", "hang"}});
    QProcess process;
    process.setWorkingDirectory(cores);
    process.setChildProcessModifier([] {
        struct rlimit limit;
        ::getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max; // ulimit -c, as far as this user may
        ::setrlimit(RLIMIT_CORE, &limit);
    });
    QProcessEnvironment env = commandEnvironment();
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer turns core dumps off of its own accord; its shadow memory stays out of them.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":disable_coredump=0:use_madv_dontdump=1");
#endif
    startKestrix(process, QStringList{"--capture", "--folder", home.path()}
                              + (password ? QStringList{"--password-stdin"} : QStringList{}), env);
    if (password)
        process.write(secret + "\n");
    process.closeWriteChannel();
    // Aborted while its loader runs: the password is in its memory then.
    const QString children = QString("/proc/%1/task/%1/children").arg(process.processId());
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(children).trimmed().isEmpty(), 20000);
    ::kill(pid_t(process.processId()), SIGABRT);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    const QStringList dumped = QDir(cores).entryList({"core*"}, QDir::Files);
    if (!password) {
        QVERIFY2(!dumped.isEmpty(), "no core was written at all: the check below would prove nothing");
        return;
    }
    for (const QString &core : dumped)
        QVERIFY2(!readFile(cores + "/" + core).contains(secret), qPrintable(core));
    QVERIFY2(dumped.isEmpty(), qPrintable(dumped.join(' ')));
#endif
}

void TestCommandLine::filesSayTheInstantOfTheCapture()
{
    TestHome home;
    // A zone of its own for the C runtime: on Windows, where Windows's zone is the system's,
    // the C runtime's TZ alone gives another offset than the time Windows tells.
    QProcessEnvironment env = commandEnvironment();
    env.insert("TZ", "CST-8");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const Run run = kestrix({"--capture", "--folder", home.path(), "--format", "both"}, QByteArray(), env);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    for (const char *file : {"/kxshot1.jpg", "/kxshot1.png"}) {
        const QString said = ownMetadata(readFile(home.path() + file)).value("time");
        const QDateTime taken = QDateTime::fromString(said, Qt::ISODate);
        QVERIFY2(taken.isValid(), qPrintable(said));
        // Local time and offset together name the moment the screen came.
        QVERIFY2(taken >= before && taken <= after,
                 qPrintable(QString("%1 is not between %2 and %3").arg(said, before.toString(Qt::ISODate), after.toString(Qt::ISODate))));
#ifndef Q_OS_WIN
        QVERIFY2(said.endsWith("+08:00"), qPrintable(said));
#endif
    }
}

void TestCommandLine::windowAndCommandLineShareAFolder()
{
    TestHome home;
    home.writeConfig("[General]\nformat=both\n");
    // Both loaders take their time, so both captures save at about the same moment, each
    // starting from the same stored counter.
    SimulatedHandheld sim({{"KXSIM_DELAY_MS", "400"}});
    ReportRecorder reports;
    TForm_Main form;
    QList<QProcess *> commands;
    for (int i = 0; i < 3; ++i) {
        commands << new QProcess(this);
        startKestrix(*commands.last(), {"--capture"});
    }
    QVERIFY(captureAndWait(form));
    QVERIFY2(reports.empty(), qPrintable(reports.last().text));
    QStringList printed;
    for (QProcess *command : commands) {
        const Run run = finish(*command);
        QCOMPARE(run.status, 0);
        printed += run.out.split('\n', Qt::SkipEmptyParts);
        delete command;
    }
    // Four captures, four numbers, each with its JPEG and its PNG: nothing overwritten.
    const QStringList files = filesIn(home.path());
    QCOMPARE(files.size(), 8);
    QSet<QString> numbers;
    for (const QString &file : files) {
        QVERIFY2(file.startsWith("kxshot") && (file.endsWith(".jpg") || file.endsWith(".png")), qPrintable(file));
        numbers << file.mid(6).chopped(4);
    }
    QCOMPARE(numbers.size(), 4);
    for (const QString &number : numbers)
        QVERIFY(files.contains("kxshot" + number + ".jpg") && files.contains("kxshot" + number + ".png"));
    QCOMPARE(printed.size(), 6);
    for (const QString &path : printed)
        QVERIFY(QImage(path).size() == QSize(480, 360));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
