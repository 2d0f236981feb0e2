#include "cli/commandline.h"

#include "capture/loader/devicelist.h"
#include "cli/capturecommand.h"
#include "cli/commandlineplatform.h"
#include "cli/exitstatus.h"
#include "cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace CommandLine {

namespace {

// Qt's own options for a program's window (qt6options(7)): with only these the window starts.
struct WindowOption
{
    // Spelled without dashes, since wanted() strips one or two of them before comparing.
    std::string_view name;
    bool takesValue; // the next argument, unless given after '='
};
// takesValue has to match what Qt does with the option: a wrong true makes wanted() step over a
// real argument, a wrong false makes it take the value for a stray word and answer true.
constexpr WindowOption WindowOptions[] = {
    {"platform", true},     {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},     {"qwindowtitle", true},  {"session", true},
    {"display", true},      {"geometry", true},           {"style", true},         {"stylesheet", true},
    {"reverse", false},     {"widgetcount", false},       {"qmljsdebugger", false}, {"dialogs", false},
    {"fontengine", false},
};

// Ends with a line end, so refuse() can append its next sentence directly; --help adds one more
// for a blank line.
QString usage()
{
    return QStringLiteral("用法：kestrix [--capture [--folder 文件夹] [--name 文件名] [--format jpeg|png|both] [--device PIN]\n"
                          "                        [--password-stdin | --no-password] [--details]\n"
                          "                        [--every 秒数] [--count 张数] [--skip-same]]\n"
                          "      kestrix --help | --version\n");
}

// Everything goes to standard error, so a script reading paths from standard output gets none of
// it. The status is returned so that a check can report and leave in one statement.
int refuse(const QString &why)
{
    Terminal::write(Terminal::Stream::Err,
                    why + QLatin1Char('\n') + usage() + QStringLiteral("用 kestrix --help 查看选项和退出状态。\n"));
    return ExitStatus::Usage;
}

// What scan() hands to run(). An empty unknown means that each option was recognised, and only
// then do the arguments go on to the parser.
struct Scanned
{
    QStringList arguments; // the system's way of asking for help made --help
    QString unknown;       // the first option Kestrix does not have, as typed
    QString meant;         // the option it likely stands for; empty when none is near
};

// Every option Kestrix does not have is told as typed, the dashes too: also one dash before
// a word ("-capture", which the parser would split into letters) and the system's own style
// ("/capture" on Windows, which it would take for a file). Values of options are skipped.
Scanned scan(const QStringList &arguments, const QList<QCommandLineOption> &options)
{
    // Compares with all the names of an option, so h, help and ? lead to the same entry.
    const auto find = [&](const QString &name) {
        return std::find_if(options.cbegin(), options.cend(),
                            [&](const QCommandLineOption &option) { return option.names().contains(name); });
    };
    // Guesses by prefix in either direction, from three typed characters on: "cap" and "captured"
    // both give --capture, while "caputre" gives nothing. The first match in the list's order
    // wins.
    const auto near = [&](const QString &typed) {
        for (const QCommandLineOption &option : options) {
            // The last name stands for the option, so a long name has to come last to be
            // suggested, as in v, version; a last name of one character is passed over.
            const QString name = option.names().constLast();
            if (name.size() > 1 && typed.size() > 2 && (name.startsWith(typed) || typed.startsWith(name)))
                return QStringLiteral("--") + name;
        }
        return QString();
    };
    const QString helpAlias = CommandLinePlatform::helpAlias();
    // Element 0 is the program itself. The parser expects it there and does not read it as an
    // argument.
    Scanned scanned{arguments.mid(0, 1), {}, {}};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // What follows a bare -- is positional to the parser, so it is copied without a look;
        // unless help or version was asked for, run() then refuses it as surplus.
        if (argument == QLatin1String("--")) {
            scanned.arguments << arguments.mid(i);
            break;
        }
        // Has to come before the test for the system's own style: there /? would be unknown,
        // because find() knows the name ? but the argument does not start with a dash.
        if (!helpAlias.isEmpty() && argument == helpAlias) {
            scanned.arguments << QStringLiteral("--help");
            continue;
        }
        scanned.arguments << argument;
        QString typed; // the option's name, when the argument is one
        if (argument.startsWith(QLatin1String("--")))
            typed = argument.mid(2).section(QLatin1Char('='), 0, 0);
        else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1)
            typed = argument.mid(1);
        else if (CommandLinePlatform::isNativeStyleOption(argument))
            typed = argument.mid(1);
        else
            continue;
        const bool longForm = argument.startsWith(QLatin1String("--"));
        const auto option = find(typed);
        // A known name counts only with two dashes, or with one dash and a single character. So -v
        // passes, while -capture and /capture are told as unknown although find() has found them.
        if (option != options.cend() && (longForm || typed.size() == 1) && argument.startsWith(QLatin1Char('-'))) {
            // The parser takes the next argument as the value whatever it looks like, so it is
            // copied along here: in "--name -x" the -x is not examined as an option. After = the
            // value is already part of the argument, and a value missing at the very end is left
            // for the parser to report.
            if (longForm && !option->valueName().isEmpty() && !argument.contains(QLatin1Char('=')) && i + 1 < arguments.size())
                scanned.arguments << arguments[++i];
            continue;
        }
        if (scanned.unknown.isEmpty()) {
            // Cut at the = so that the message quotes the option without its value: --colour=red
            // is told as --colour.
            scanned.unknown = argument.section(QLatin1Char('='), 0, 0);
            scanned.meant = near(typed);
        }
    }
    return scanned;
}

// A count as the window's spin boxes take one: decimal digits alone, no sign, no blank,
// within [least, most].
std::optional<int> wholeNumber(const QString &text, int least, int most)
{
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int value = text.toInt();
    if (value < least || value > most)
        return std::nullopt;
    return value;
}

// The help's line of --help also names the system's own way of asking for it.
QString withHelpAlias(QString helpText)
{
    const QString alias = CommandLinePlatform::helpAlias();
    const QString names = QStringLiteral("-h, --help, -?");
    const qsizetype at = helpText.indexOf(names);
    if (alias.isEmpty() || at < 0)
        return helpText;
    const QString added = QStringLiteral(", ") + alias;
    qsizetype blanks = 0;
    while (helpText.size() > at + names.size() + blanks && helpText[at + names.size() + blanks] == u' ')
        ++blanks;
    // The descriptions stay in their column where there is room.
    const qsizetype removed = blanks > added.size() ? added.size() : 0;
    return helpText.replace(at + names.size(), removed, added);
}

// Qt lines the help's descriptions up by characters; a Chinese placeholder is two columns
// wide each, so the blanks after it give way.
QString alignedForWideCharacters(const QString &helpText)
{
    QStringList lines = helpText.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (!line.startsWith(QLatin1String("  -")))
            continue;
        const qsizetype gap = line.indexOf(QLatin1String("  "), 2);
        if (gap < 0)
            continue;
        const qsizetype wide = std::count_if(line.cbegin(), line.cbegin() + gap, [](QChar c) { return c.unicode() >= 0x2E80; });
        qsizetype blanks = 0;
        while (gap + blanks < line.size() && line[gap + blanks] == u' ')
            ++blanks;
        line.remove(gap, std::min(wide, blanks - 1));
    }
    return lines.join(QLatin1Char('\n'));
}

// What --help and --version print: a script reading it is told when it could not be.
int printed(const QString &text)
{
    if (const std::optional<QString> error = Terminal::write(Terminal::Stream::Out, text)) {
        Terminal::write(Terminal::Stream::Err, QStringLiteral("kestrix：写不进标准输出：%1\n").arg(*error));
        return ExitStatus::OutputFailed;
    }
    return ExitStatus::Saved;
}

// Goes by the Unicode category Cc, which covers U+0000 to U+001F and U+007F to U+009F, tab and
// line ends among them.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The parser's own words, in the window's language.
class ParserTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    // Qt looks texts up by context and source; a null string means there is no translation here,
    // and the source text is shown. The parser fills in %1 after the lookup, so a translation has
    // to keep the marker.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return QString();
        static const struct
        {
            const char *source;
            const char16_t *text;
        } texts[] = {
            {"Options:", u"选项："},
            {"Arguments:", u"参数："},
            {"Unknown option '%1'.", u"不认识的选项“%1”。"},
            {"Unknown options: %1.", u"不认识的选项：%1。"},
            {"Missing value after '%1'.", u"“%1”后面缺少值。"},
            {"Unexpected value after '%1'.", u"“%1”后面不该有值。"},
        };
        for (const auto &text : texts)
            if (qstrcmp(source, text.source) == 0)
                return QString::fromUtf16(text.text);
        return QString();
    }
    // The base class calls itself empty while no translation file is loaded; the texts here come
    // from the table instead.
    bool isEmpty() const override { return false; }
};

} // namespace

// Steps over Qt's window options and their values; the first argument that is neither gives true,
// even a plain word, which run() can then refuse with a message. "-style fusion" gives false,
// "-style fusion --capture" gives true, and no arguments at all give false.
bool wanted(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        if (!argument.starts_with('-'))
            return true;
        argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const auto option = std::find_if(std::begin(WindowOptions), std::end(WindowOptions),
                                         [&](const WindowOption &o) { return o.name == name; });
        if (option == std::end(WindowOptions))
            return true;
        // "-style=fusion" carries its value along, so only the form without = uses up the next
        // argument.
        if (option->takesValue && equals == std::string_view::npos)
            ++i;
    }
    return false;
}

int run(int argc, char **argv)
{
    Terminal::prepare();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    ParserTexts texts;
    QCoreApplication::installTranslator(&texts);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("BlackBerry 屏幕抓图工具。不带选项时打开窗口；带 --capture 时不开窗口，抓一次图（或用 --every、--count 连续抓）：\n"
                       "用窗口保存的文件夹、文件名、编号和格式（或下面给出的），把每个保存的文件路径\n"
                       "印在标准输出上，出错时在标准错误上说明原因和怎么办，并以下表的退出状态结束。"));
    const QCommandLineOption capture(QStringLiteral("capture"), QStringLiteral("抓一次图，不开窗口。"));
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("存到这个文件夹（只这一次，不保存为设置）。"),
                                    QStringLiteral("文件夹"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("文件名（不含编号）。与保存的文件名不同时，编号从这个文件名的第一个空号开始，"
                                                 "保存的编号不变。文件名只占一行：不能有换行、制表符等控制字符。"),
                                  QStringLiteral("文件名"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("保存格式：jpeg、png 或 both（同一编号的 JPEG 和 PNG）；只这一次。"),
                                    QStringLiteral("jpeg|png|both"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("插着几台设备时，抓这台（PIN，十六进制，不为 0，如 2a5c3f10）。"),
                                    QStringLiteral("PIN"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("设备要密码时，从标准输入读一行作密码（只读一次，不重试）。"
                                                          "不给此选项时，在终端上会不回显地询问一次；不在终端上则不发送密码。"
                                                          "不能与 --no-password 同用。"));
    const QCommandLineOption noPassword(QStringLiteral("no-password"),
                                        QStringLiteral("设备上次要过密码、但现在已取消密码时用：不带密码抓一次图。"
                                                       "设备若其实仍设有密码，这次连接可能被记为输错一次。"));
    const QCommandLineOption details(QStringLiteral("details"), QStringLiteral("把加载工具说的话印在标准错误上。"));
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("连续抓图：每隔这么多秒抓一张（1 到 3600），每张存下就印出路径；"
                                                  "不给 --count 时一直抓到按 Ctrl+C。密码至多问一次，只给第一张的那台设备；"
                                                  "有一张出错就停下，以它的退出状态结束。"),
                                   QStringLiteral("秒数"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("连续抓图：一共抓这么多张（1 到 %1）；不给 --every 时一张接一张地抓。")
                                       .arg(CaptureSeries::MaxCount),
                                   QStringLiteral("张数"));
    const QCommandLineOption skipSame(QStringLiteral("skip-same"),
                                      QStringLiteral("连续抓图时，画面与上一张存下的逐像素相同就不保存（也不占编号）。"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("显示这些选项和退出状态。"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本。"));
    const QList<QCommandLineOption> all{capture, folder, name, format, device, passwordStdin, noPassword,
                                        details, every, count, skipSame, help, version};
    parser.addOptions(all);

    // Bytes that are no text would reach the file's name changed: refused as they stand.
    if (const std::optional<QString> undecodable = CommandLinePlatform::undecodableArgument(argc, argv))
        return refuse(QStringLiteral("参数“%1”不是 UTF-8 文本：Kestrix 不会把其中的字节换成别的字符，"
                                     "请用 UTF-8 写文件名和文件夹。")
                          .arg(*undecodable));
    const Scanned scanned = scan(QCoreApplication::arguments(), all);
    if (!scanned.unknown.isEmpty()) {
        QString why = QStringLiteral("不认识的选项“%1”。").arg(scanned.unknown);
        if (!scanned.meant.isEmpty())
            why += QStringLiteral("是想用 %1 吗？").arg(scanned.meant);
        return refuse(why);
    }
    if (!parser.parse(scanned.arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        // The parser's own first line names the program by the path it was started with.
        return printed(usage() + QLatin1Char('\n') + withHelpAlias(alignedForWideCharacters(parser.helpText().section(QLatin1Char('\n'), 1)))
                       + QLatin1Char('\n') + ExitStatus::table() + QLatin1Char('\n'));
    }
    if (parser.isSet(version))
        return printed(QStringLiteral("kestrix %1\n").arg(QCoreApplication::applicationVersion()));
    if (!parser.positionalArguments().isEmpty()) {
        const QStringList words = parser.positionalArguments();
        QString why = QStringLiteral("多余的参数：%1").arg(words.join(u' '));
        // "kestrix capture": an option's name typed without its dashes.
        for (const QString &word : words)
            if (const auto option = std::find_if(all.cbegin(), all.cend(),
                                                 [&](const QCommandLineOption &o) { return o.names().constLast() == word; });
                option != all.cend() && word.size() > 1) {
                why += QStringLiteral("。是想用 --%1 吗？").arg(word);
                break;
            }
        return refuse(why);
    }
    if (!parser.isSet(capture))
        return refuse(QStringLiteral("这些选项只和 --capture 一起用。"));
    if (parser.isSet(passwordStdin) && parser.isSet(noPassword))
        return refuse(QStringLiteral("--password-stdin 和 --no-password 不能一起用：一个给设备密码，一个不给。"));

    CaptureCommand::Options options;
    if (parser.isSet(folder)) {
        options.folder = parser.value(folder);
        if (options.folder->isEmpty())
            return refuse(QStringLiteral("--folder 需要一个文件夹。"));
    }
    if (parser.isSet(name)) {
        // A file name is one line: refused rather than changed behind the script's back.
        options.name = parser.value(name);
        if (options.name->isEmpty())
            return refuse(QStringLiteral("--name 需要一个文件名（不含编号）。"));
        if (hasControlCharacter(*options.name))
            return refuse(QStringLiteral("--name 里不能有换行、制表符或别的控制字符：文件名只占一行。"));
        if (CommandLinePlatform::nameIsHidden(*options.name))
            return refuse(QStringLiteral("--name 不能以“.”开头：这样的文件是隐藏的，文件管理器和 ls 都不显示它。"));
    }
    if (parser.isSet(format)) {
        options.format = SaveFormat::fromText(parser.value(format));
        if (!options.format)
            return refuse(QStringLiteral("不认识的格式“%1”：请用 jpeg、png 或 both。").arg(parser.value(format)));
    }
    if (parser.isSet(device)) {
        // The PIN reaches the loader's command line: hexadecimal digits and nothing else. No
        // device has PIN 0: given to the loader it would mean "whichever is plugged in".
        options.device = DeviceList::normalPin(parser.value(device));
        if (options.device.isEmpty())
            return refuse(QStringLiteral("设备 PIN“%1”不对：它是不为 0、至多 8 位的十六进制数，如 2a5c3f10、0x2A5C3F10 "
                                         "或窗口里显示的 PIN 2A5C3F10。")
                              .arg(parser.value(device)));
    }
    if (parser.isSet(every) || parser.isSet(count)) {
        CaptureSeries::Plan plan;
        if (parser.isSet(every)) {
            const std::optional<int> seconds =
                wholeNumber(parser.value(every), CaptureSeries::MinIntervalSeconds, CaptureSeries::MaxIntervalSeconds);
            if (!seconds)
                return refuse(QStringLiteral("--every 要的是 %1 到 %2 之间的整秒数，不是“%3”。")
                                  .arg(CaptureSeries::MinIntervalSeconds)
                                  .arg(CaptureSeries::MaxIntervalSeconds)
                                  .arg(parser.value(every)));
            plan.intervalSeconds = *seconds;
        }
        if (parser.isSet(count)) {
            const std::optional<int> shots = wholeNumber(parser.value(count), 1, CaptureSeries::MaxCount);
            if (!shots)
                return refuse(QStringLiteral("--count 要的是 1 到 %1 之间的张数（不给 --count 就一直抓到按 Ctrl+C），"
                                             "不是“%2”。")
                                  .arg(CaptureSeries::MaxCount)
                                  .arg(parser.value(count)));
            plan.count = *shots;
        }
        plan.skipSame = parser.isSet(skipSame);
        options.series = plan;
    } else if (parser.isSet(skipSame)) {
        return refuse(QStringLiteral("--skip-same 只和 --every 或 --count 一起用：一次抓图没有上一张可比。"));
    }
    options.passwordStdin = parser.isSet(passwordStdin);
    options.withoutPassword = parser.isSet(noPassword);
    options.details = parser.isSet(details);
    // Not a user setting: tests shorten the wait for the loader. Never unbounded.
    if (const int timeout = qEnvironmentVariableIntValue("KESTRIX_LOADER_TIMEOUT_MS"); timeout > 0)
        options.timeoutMs = timeout;

    int status = 0, interruption = 0;
    {
        CaptureCommand command(options);
        status = command.run();
        interruption = command.interruption();
    }
    // The loader, its working folder and the session are gone by now.
    if (interruption != 0)
        Terminal::endByInterruption(interruption);
    return status;
}

} // namespace CommandLine
