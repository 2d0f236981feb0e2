/*
 * Holds back Qt's messages while its window system starts, then either replays them or turns a
 * fatal one into the user's text and an exit. The constructor installs holdOrFail, which queues
 * into held; release() puts the former handler back and drains the queue through it. Handler,
 * queue and lock are shared globals, so only one instance may be active at a time.
 */
#include "cli/windowstart.h"

#include "cli/exitstatus.h"
#include "cli/terminal.h"

#include <QMutex>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Held
{
    QtMsgType type;
    QString category, file, function, text;
    int line;
};

QtMessageHandler previous = nullptr;
QMutex heldLock;
std::vector<Held> held;

void holdOrFail(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QMutexLocker locker(&heldLock);
    if (type != QtFatalMsg) {
        // Copied into strings, since the context's pointers need not outlive this call.
        held.push_back({type, QString::fromUtf8(context.category), QString::fromUtf8(context.file),
                        QString::fromUtf8(context.function), text, context.line});
        return;
    }
    QStringList said;
    const auto add = [&](const QString &message) {
        // "a\n\n b" adds "a" and "b".
        for (const QString &line : message.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                said << line.trimmed();
    };
    for (const Held &message : held)
        add(message.text);
    add(text);
    Terminal::write(Terminal::Stream::Err,
                    WindowStart::text(QStringLiteral("图形界面没能启动。"), said) + QLatin1Char('\n'));
    // Ends here without destructors or exit handlers; returning would let Qt abort.
    std::_Exit(ExitStatus::NoDisplay);
}

} // namespace

int WindowStart::check(int argc, char **argv)
{
    const QString why = WindowStartPlatform::displayMissing(argc, argv);
    if (why.isEmpty())
        return 0;
    Terminal::write(Terminal::Stream::Err, text(why) + QLatin1Char('\n'));
    return ExitStatus::NoDisplay;
}

WindowStart::WindowStart()
{
    previous = qInstallMessageHandler(holdOrFail);
}

WindowStart::~WindowStart()
{
    release();
}

void WindowStart::release()
{
    // Makes a second call, such as the destructor's after an explicit release(), do nothing.
    if (!std::exchange(m_active, false))
        return;
    qInstallMessageHandler(previous);
    std::vector<Held> said;
    {
        // Taken under the lock, replayed without it.
        QMutexLocker locker(&heldLock);
        said.swap(held);
    }
    for (const Held &message : said) {
        // The context keeps bare pointers, so these arrays must live until the handler returns.
        const QByteArray category = message.category.toUtf8(), file = message.file.toUtf8(),
                         function = message.function.toUtf8();
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), message.line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         category.isEmpty() ? nullptr : category.constData());
        if (previous)
            previous(message.type, context, message.text);
    }
}

QString WindowStart::text(const QString &why, const QStringList &qtSaid)
{
    QString text = QStringLiteral("Kestrix 的窗口打不开：") + why;
    if (!qtSaid.isEmpty())
        text += QStringLiteral("\nQt 说：") + qtSaid.join(QStringLiteral("\n  "));
    return text + QStringLiteral("\n不开窗口也能抓图：kestrix --capture（kestrix --help 列出它的选项）。");
}
