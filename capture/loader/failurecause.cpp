/*
 * Turns the end of a loader run into a cause, and the cause into a message for the user.
 * diagnose() matches known phrases in an order that matters, since one output can hold several:
 * some are looked for in the whole output, others only in its last few lines, where they tell how
 * the run ended. It also fills in the details, such as the tries left, the loader's last line and
 * the time bound, that message() or other callers can use. Causes without a text of their own fall
 * back to a general one that quotes the loader.
 */
#include "capture/loader/failurecause.h"

#include <QRegularExpression>
#include <QStringList>

namespace FailureCause {

namespace {

// How far back a password prompt or rejection counts: the loader's last words.
constexpr int LastLines = 4;

// Lines that start with this are taken out before the loader's own words are judged or quoted.
const QLatin1String AdapterPrefix("bjavaloader-adapter: ");

QStringList lastLines(const QString &output, int count)
{
    QStringList lines;
    // Walks backwards from the end, so a long output is not split as a whole. For "a\n\nb\n" it
    // passes over the empty piece after the last break, takes "b", passes over the blank line and
    // takes "a"; prepending keeps the original order.
    qsizetype end = output.size();
    // The test for end > 0 also covers an output that begins with a line break: lastIndexOf()
    // takes a start of -1 as the last character and would begin again from the end.
    while (end > 0 && lines.size() < count) {
        const qsizetype start = output.lastIndexOf(QLatin1Char('\n'), end - 1);
        const QString line = output.mid(start + 1, end - start - 1).trimmed();
        if (!line.isEmpty())
            lines.prepend(line);
        if (start < 0)
            break;
        end = start;
    }
    return lines;
}

// Returns -1 when no count is found, which keeps "not said" apart from a real 0.
int triesIn(const QString &text)
{
    // "7 tries left", "7 password attempts remaining", "tries remaining: 7"
    static const QRegularExpression before(
        QStringLiteral(R"((?<!than )\b(\d+)\s+(?:password\s+)?(?:tries|attempts)\s+(?:left|remaining)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // The number after the words needs a colon or an equals sign, so "tries left: 7" gives 7. The
    // pattern above refuses a number that follows "than ": in "Fewer than 3 password tries
    // remaining" the 3 is a limit, not the count.
    static const QRegularExpression after(
        QStringLiteral(R"(\b(?:tries|attempts)\s+(?:left|remaining)\s*[:=]\s*(\d+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The form with the number in front is tried over the whole text first; within one pattern the
    // earliest match counts.
    for (const QRegularExpression *re : {&before, &after}) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return -1;
}

bool has(const QString &text, QLatin1String what)
{
    return text.contains(what, Qt::CaseInsensitive);
}

} // namespace

// TooFewTries is not among these, so diagnose() names it separately when it looks for a count.
bool isPassword(Cause cause)
{
    return cause == Cause::PasswordWanted || cause == Cause::PasswordRejected;
}

Diagnosis diagnose(LoaderRun::Outcome outcome, int exitStatus, const QString &output, int boundMs)
{
    Diagnosis d;
    // A bitmap outweighs anything the loader said: its output is not even looked at.
    if (outcome == LoaderRun::Outcome::BitmapReady) {
        d.cause = Cause::None;
        return d;
    }
    // Blank lines do not count towards the limit, so trailing line breaks cannot push the loader's
    // last words out.
    const QStringList tail = lastLines(output, LastLines);
    d.lastLine = tail.isEmpty() ? QString() : tail.last();
    const QString last = tail.join(QLatin1Char('\n'));
    // The adapter's own complaints are no words of the device's.
    QStringList loaderTail = tail;
    // Without this, an adapter line that merely mentions a password would pass for the loader
    // asking for one in the broad "password" test below. The exact phrases are still looked for in
    // the unfiltered lines.
    loaderTail.removeIf([](const QString &line) { return line.startsWith(AdapterPrefix); });
    const QString loaderLast = loaderTail.join(QLatin1Char('\n'));

    // The device's answer to a password comes first: a probe's complaints about other
    // devices (EACCES, EBUSY) do not hide the one reached.
    if (has(output, QLatin1String("Fewer than 3 password tries remaining")))
        d.cause = Cause::TooFewTries;
    else if (has(last, QLatin1String("Password rejected")))
        d.cause = Cause::PasswordRejected;
    else if (has(last, QLatin1String("No password specified.")))
        d.cause = Cause::PasswordWanted; // our Barry stood at the challenge and sent nothing
    else if (output.contains(QLatin1String("(EACCES)")) || output.contains(QLatin1String("(EPERM)")))
        d.cause = Cause::NoPermission;
    else if (output.contains(QLatin1String("(EBUSY)")))
        d.cause = Cause::DeviceBusy;
    else if (has(output, QLatin1String("HRESULT error during Open: 80040154")))
        d.cause = Cause::DriverMissing;
    else if (outcome == LoaderRun::Outcome::PasswordPrompt || has(loaderLast, QLatin1String("password")))
        d.cause = Cause::PasswordWanted;
    else if (exitStatus == 127 && outcome == LoaderRun::Outcome::NoBitmap)
        d.cause = Cause::LoaderMissing;
    else if (has(output, QLatin1String("No device selected, or PIN not found")))
        d.cause = Cause::NoDevice;
    else if (outcome == LoaderRun::Outcome::TimedOut || has(last, QLatin1String("Timeout in Bulk")))
        d.cause = Cause::TimedOut;
    else if (outcome == LoaderRun::Outcome::NoBitmap && exitStatus == 0)
        d.cause = Cause::NoBitmap;
    else
        d.cause = Cause::Unknown;
    // The phrase for TooFewTries may stand anywhere in the output, but the count is read from the
    // last lines only, so it can stay -1 even for that cause.
    if (isPassword(d.cause) || d.cause == Cause::TooFewTries)
        d.triesLeft = triesIn(last);
    d.passwordSent = d.cause == Cause::PasswordRejected;
    if (d.cause == Cause::NoBitmap) // the loader's words, not the adapter's note after them
        d.lastLine = loaderTail.isEmpty() ? QString() : loaderTail.last();
    // Only a run ended at the bound records it. When the loader itself reports a "Timeout in
    // Bulk", the cause is TimedOut too but boundMs stays -1, and message() then picks the text
    // without a number of seconds.
    if (outcome == LoaderRun::Outcome::TimedOut && boundMs >= 0)
        d.boundMs = boundMs;
    return d;
}

QString message(const Diagnosis &diagnosis, FrontEnd frontEnd)
{
    // Only the texts that send the user back to a window or a command line differ by front end.
    const bool window = frontEnd == FrontEnd::Window;
    const QString noBitmap = QStringLiteral("不能抓图，也许 usb 线没连接好！");
    switch (diagnosis.cause) {
    case Cause::None:
        return QString();
    case Cause::PasswordWanted:
        return QStringLiteral("设备设了密码：请输入设备密码再抓图。");
    case Cause::PasswordRejected:
        return QStringLiteral("设备拒绝了密码：每输错一次都会用掉设备的一次密码机会。");
    case Cause::TooFewTries:
        return QStringLiteral("设备剩下的密码机会已不到 3 次，Kestrix 不会再试，以免设备清除自己的数据。"
                              "请先用设备厂商的桌面软件解锁设备，")
            + (window ? QStringLiteral("然后重新打开 Kestrix 再抓图。") : QStringLiteral("然后再运行一次 kestrix --capture。"));
    case Cause::NoDevice:
        return QStringLiteral("找不到设备：请检查 usb 线是否插好、设备是否开机；")
            + (window ? QStringLiteral("若选过抓哪台设备，请在“选择设备…”里核对它的 PIN。") : QStringLiteral("若用 --device 指定了设备 PIN，请核对它。"));
    case Cause::NoPermission:
        return QStringLiteral("没有打开 USB 设备的权限：请安装 Kestrix 的 udev 规则"
                              "（70-kestrix-handheld.rules，见说明），然后拔下设备重新插上。");
    case Cause::DeviceBusy:
        return QStringLiteral("设备正被另一个程序占用：请关闭正在使用设备的程序（如设备厂商的桌面软件），再抓图。");
    case Cause::DriverMissing:
        return QStringLiteral("没有设备的 USB 驱动：请安装设备厂商的桌面软件（其中带有 USB 驱动），再抓图。");
    case Cause::LoaderMissing:
        return QStringLiteral("找不到加载工具 bjavaloader：请重新安装 kestrix 软件包（它带有 bjavaloader），或按 Kestrix 的说明从 Barry 的源码编译安装它。");
    // Dividing by 1000.0 keeps fractions, and the 'g' format drops trailing zeros: 2500 ms reads
    // "2.5" and 30000 ms reads "30".
    case Cause::TimedOut:
        // Ended at Kestrix's bound, or the loader gave up waiting for the device itself.
        if (diagnosis.boundMs >= 0)
            return QStringLiteral("抓图超时：加载工具 %1 秒内没有结束，也许设备没有响应，或 usb 线没连接好！"
                                  "请拔下设备重新插上再试。")
                .arg(QString::number(diagnosis.boundMs / 1000.0, 'g', 6));
        return QStringLiteral("抓图超时：设备没有及时响应，也许 usb 线没连接好！请拔下设备重新插上再试。");
    case Cause::NoBitmap: {
        const QString text = QStringLiteral("加载工具已经结束，说是成功了，却没有写出屏幕截图。请再抓一次；若总是这样，请检查加载工具。");
        // The quoted line is the loader's own, as diagnose() replaced the adapter's note for this
        // cause; with nothing to quote, the text stands alone.
        return diagnosis.lastLine.isEmpty() ? text : text + QStringLiteral("\n加载工具说：") + diagnosis.lastLine;
    }
    // Leaves the switch for the general text below, which quotes the last line if there is one.
    case Cause::Unknown:
        break;
    }
    if (diagnosis.lastLine.isEmpty())
        return noBitmap;
    return noBitmap + QStringLiteral("\n加载工具说：") + diagnosis.lastLine;
}

} // namespace FailureCause
