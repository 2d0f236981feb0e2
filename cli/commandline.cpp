#include "cli/commandline.h"

#include "cli/capturecommand.h"
#include "cli/exitstatus.h"
#include "cli/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <cstring>

namespace CommandLine {

namespace {

const char *const OwnOptions[] = {"--capture", "--folder", "--name", "--format", "--device", "--password-stdin", "--no-password",
                                  "--details", "--help", "-h", "-?", "--version", "-v"};

QString usageHint()
{
    return QStringLiteral("用 kestrix --help 查看用法。\n");
}

// The parser's own words, in the window's language.
class ParserTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return QString();
        static const struct
        {
            const char *source;
            const char16_t *text;
        } texts[] = {
            {"Usage: %1", u"用法：%1"},
            {"[options]", u"[选项]"},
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
    bool isEmpty() const override { return false; }
};

} // namespace

bool wanted(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : OwnOptions) {
            const std::size_t n = std::strlen(option);
            if (std::strncmp(argv[i], option, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
                return true;
        }
    }
    return false;
}

int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRIX_VERSION));
    ParserTexts texts;
    QCoreApplication::installTranslator(&texts);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("BlackBerry 屏幕抓图工具。不带选项时打开窗口；带 --capture 时不开窗口，抓一次图：\n"
                       "用窗口保存的文件夹、文件名、编号和格式（或下面给出的），把每个保存的文件路径\n"
                       "印在标准输出上，出错时在标准错误上说明原因（与窗口的话相同），并以下表的退出状态结束。"));
    const QCommandLineOption capture(QStringLiteral("capture"), QStringLiteral("抓一次图，不开窗口。"));
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("存到这个文件夹（只这一次，不保存为设置）。"),
                                    QStringLiteral("folder"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("文件名（不含编号）。与保存的文件名不同时，编号从这个文件名的第一个空号开始，"
                                                 "保存的编号不变。"),
                                  QStringLiteral("name"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("保存格式：jpeg、png 或 both（同一编号的 JPEG 和 PNG）；只这一次。"),
                                    QStringLiteral("jpeg|png|both"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("插着几台设备时，抓这台（PIN，十六进制，如 2a5c3f10）。"),
                                    QStringLiteral("PIN"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("设备要密码时，从标准输入读一行作密码（只读一次，不重试）。"
                                                          "不给此选项时，在终端上会不回显地询问一次；不在终端上则不发送密码。"));
    const QCommandLineOption noPassword(QStringLiteral("no-password"),
                                        QStringLiteral("设备上次要过密码、但现在已取消密码时用：不带密码抓一次图。"
                                                       "设备若其实仍设有密码，这次连接可能被记为输错一次。"));
    const QCommandLineOption details(QStringLiteral("details"), QStringLiteral("把加载工具说的话印在标准错误上。"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("显示这些选项和退出状态。"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本。"));
    parser.addOptions({capture, folder, name, format, device, passwordStdin, noPassword, details, help, version});

    if (!parser.parse(QCoreApplication::arguments())) {
        Terminal::write(Terminal::Stream::Err, parser.errorText() + QLatin1Char('\n') + usageHint());
        return ExitStatus::Usage;
    }
    if (parser.isSet(help)) {
        Terminal::write(Terminal::Stream::Out, parser.helpText() + QLatin1Char('\n') + ExitStatus::table() + QLatin1Char('\n'));
        return ExitStatus::Saved;
    }
    if (parser.isSet(version)) {
        Terminal::write(Terminal::Stream::Out, QStringLiteral("kestrix %1\n").arg(QCoreApplication::applicationVersion()));
        return ExitStatus::Saved;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Terminal::write(Terminal::Stream::Err, QStringLiteral("多余的参数：%1\n").arg(parser.positionalArguments().join(u' ')) + usageHint());
        return ExitStatus::Usage;
    }
    if (!parser.isSet(capture)) {
        Terminal::write(Terminal::Stream::Err, QStringLiteral("这些选项只和 --capture 一起用。\n") + usageHint());
        return ExitStatus::Usage;
    }

    CaptureCommand::Options options;
    if (parser.isSet(folder)) {
        options.folder = parser.value(folder);
        if (options.folder->isEmpty()) {
            Terminal::write(Terminal::Stream::Err, QStringLiteral("--folder 需要一个文件夹。\n"));
            return ExitStatus::Usage;
        }
    }
    if (parser.isSet(name))
        options.name = parser.value(name);
    if (parser.isSet(format)) {
        options.format = SaveFormat::fromText(parser.value(format));
        if (!options.format) {
            Terminal::write(Terminal::Stream::Err,
                            QStringLiteral("不认识的格式“%1”：请用 jpeg、png 或 both。\n").arg(parser.value(format)));
            return ExitStatus::Usage;
        }
    }
    if (parser.isSet(device)) {
        // The PIN reaches the loader's command line: hexadecimal digits and nothing else.
        static const QRegularExpression pin(QStringLiteral("^(?:0x)?([0-9A-Fa-f]{1,8})$"));
        const QRegularExpressionMatch match = pin.match(parser.value(device));
        if (!match.hasMatch()) {
            Terminal::write(Terminal::Stream::Err,
                            QStringLiteral("设备 PIN“%1”不对：它是至多 8 位的十六进制数，如 2a5c3f10。\n").arg(parser.value(device)));
            return ExitStatus::Usage;
        }
        options.device = match.captured(1);
    }
    options.passwordStdin = parser.isSet(passwordStdin);
    options.withoutPassword = parser.isSet(noPassword);
    options.details = parser.isSet(details);
    // Not a user setting: tests shorten the wait for the loader. Never unbounded.
    if (const int timeout = qEnvironmentVariableIntValue("KESTRIX_LOADER_TIMEOUT_MS"); timeout > 0)
        options.timeoutMs = timeout;

    CaptureCommand command(options);
    return command.run();
}

} // namespace CommandLine
