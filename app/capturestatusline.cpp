/*
 * Words the window's status line and keeps its count of seconds running during a capture. The text
 * functions only build strings from their arguments; the show functions put them on the label and
 * move between states. A running state notes its start time and calls tick(), which writes the
 * line and arms the timer for its own next call. The waiting, asking, saved and ended states stop
 * that timer before writing, since a tick still pending would put the running text back over
 * theirs.
 */
#include "app/capturestatusline.h"

#include "app/reports.h"
#include "app/savedpathlabel.h"

#include <QDir>

// Without a clock the fallback one is used. The timer comes from the same clock that now() is read
// from, so elapsed times and ticks agree.
CaptureStatusLine::CaptureStatusLine(SavedPathLabel *label, QObject *parent, Clock *clock)
    : QObject(parent), m_label(label), m_clock(clock ? *clock : Clock::fallback()),
      m_timer(m_clock.timer([this] { tick(); }))
{
}

// Needs no object: the window fills the label with it before the status line exists.
QString CaptureStatusLine::idleText(SaveFormat::Format format)
{
    QString saved;
    switch (format) {
    case SaveFormat::Jpeg:
        saved = QStringLiteral("JPEG 图片");
        break;
    case SaveFormat::Png:
        saved = QStringLiteral("PNG 图片（无损）");
        break;
    case SaveFormat::Both:
        saved = QStringLiteral("JPEG 和 PNG 图片");
        break;
    }
    return QString::fromLatin1(Reports::AppTitle) + QStringLiteral("：插上手持设备，点“立即抓图”，屏幕即存为下一张编号的 ")
        + saved + QStringLiteral("。");
}

void CaptureStatusLine::showIdle(SaveFormat::Format format)
{
    // Once a capture has started or a path was shown, a change of format must not wipe the result
    // off the line.
    if (m_idle)
        m_label->setText(idleText(format));
}

QString CaptureStatusLine::runningText(qint64 elapsedMs)
{
    if (elapsedMs < MomentMs)
        return QStringLiteral("正在抓图…");
    // Whole seconds, rounded down: 2500 ms reads as 2.
    return QStringLiteral("正在抓图… %1 秒（按 Esc 取消）").arg(elapsedMs / 1000);
}

QString CaptureStatusLine::askingPasswordText()
{
    return QStringLiteral("正在等待输入设备密码…");
}

QString CaptureStatusLine::askingDeviceText()
{
    return QStringLiteral("正在等待选择设备…");
}

QString CaptureStatusLine::unsavedText()
{
    return QStringLiteral("这张截图没有保存成文件（原因见错误信息）；另选文件夹后右键预览可“保存这张截图”，也可复制图片。");
}

QString CaptureStatusLine::saveOfferText(const QString &folder)
{
    return QStringLiteral("预览里的截图还没有保存：右键预览选“保存这张截图”，存到 %1。").arg(QDir::toNativeSeparators(folder));
}

QString CaptureStatusLine::shownText(const QString &savedPath, bool unsavedPicture)
{
    // A saved path wins over the picture; an empty result means the preview holds nothing, and
    // endedText() then leaves out its second sentence.
    if (!savedPath.isEmpty())
        return QDir::toNativeSeparators(savedPath);
    return unsavedPicture ? QStringLiteral("未保存的截图") : QString();
}

QString CaptureStatusLine::endedText(Ending ending, const QString &shown)
{
    QString text = ending == Ending::Cancelled ? QStringLiteral("已取消抓图。") : QStringLiteral("这次没有抓到图。");
    if (!shown.isEmpty())
        text += QStringLiteral("预览仍是上一张：") + shown;
    return text;
}

namespace {

QString shotOf(int shot, int count)
{
    // A count of 0 or less means no total: shot 3 of 10 gives "3/10", with count 0 just "3".
    return count > 0 ? QStringLiteral("第 %1/%2 张").arg(shot).arg(count) : QStringLiteral("第 %1 张").arg(shot);
}

} // namespace

QString CaptureStatusLine::seriesShotText(int shot, int count, qint64 elapsedMs)
{
    if (elapsedMs < MomentMs)
        return shotOf(shot, count) + QStringLiteral("：正在抓图…（按 Esc 停止）");
    return shotOf(shot, count) + QStringLiteral("：正在抓图… %1 秒（按 Esc 停止）").arg(elapsedMs / 1000);
}

QString CaptureStatusLine::seriesWaitingText(int done, int count, int seconds)
{
    return shotOf(done, count) + QStringLiteral("，下一张 %1 秒后（按 Esc 停止）").arg(seconds);
}

QString CaptureStatusLine::seriesEndedText(bool stopped, int failedShot, int unstoredShot, int saved, int skipped,
                                           const QString &lastPath)
{
    // The order decides: the window passes stopped as true for a failed or unstored end too, so
    // those are tested first. A shot number of 0 means that it did not happen.
    QString text = failedShot > 0   ? QStringLiteral("连续抓图在第 %1 张出错停止，存了 %2 张").arg(failedShot).arg(saved)
                 : unstoredShot > 0 ? QStringLiteral("连续抓图在第 %1 张后停止（这一张的编号没能存进设置），存了 %2 张")
                                          .arg(unstoredShot)
                                          .arg(saved)
                 : stopped          ? QStringLiteral("连续抓图已停止，存了 %1 张").arg(saved)
                                    : QStringLiteral("连续抓图完成，存了 %1 张").arg(saved);
    if (skipped > 0)
        text += QStringLiteral("（%1 张与上一张相同，没有存）").arg(skipped);
    if (!lastPath.isEmpty())
        text += QStringLiteral("；最后一张：") + QDir::toNativeSeparators(lastPath);
    return text;
}

void CaptureStatusLine::showSeriesShot(int shot, int count)
{
    m_seriesShot = {shot, count};
    m_idle = false;
    m_started = m_clock.now();
    tick();
}

void CaptureStatusLine::showSeriesWaiting(int done, int count, int seconds)
{
    m_timer->stop();
    set(seriesWaitingText(done, count, seconds));
}

void CaptureStatusLine::showSeriesEnded(const QString &text)
{
    m_timer->stop();
    set(text);
}

void CaptureStatusLine::showRunning()
{
    // Drops the pair a former series left, or tick() would go on naming its shot.
    m_seriesShot.reset();
    m_idle = false;
    // Also called after a dialog is answered, so the count restarts at 0 and leaves out the time
    // spent there.
    m_started = m_clock.now();
    tick();
}

void CaptureStatusLine::showAskingPassword()
{
    m_timer->stop();
    set(askingPasswordText());
}

void CaptureStatusLine::showAskingDevice()
{
    m_timer->stop();
    set(askingDeviceText());
}

void CaptureStatusLine::showSaved(const QString &path)
{
    m_idle = false;
    m_timer->stop();
    // The label gets the path itself, not a text shortened by set().
    m_label->setPath(path);
}

void CaptureStatusLine::showUnsaved()
{
    m_timer->stop();
    set(unsavedText());
}

void CaptureStatusLine::showSaveOffer(const QString &folder)
{
    m_timer->stop();
    set(saveOfferText(folder));
}

void CaptureStatusLine::showEnded(Ending ending, const QString &shown)
{
    m_timer->stop();
    set(endedText(ending, shown));
}

void CaptureStatusLine::tick()
{
    const qint64 elapsed = m_clock.now() - m_started;
    set(m_seriesShot ? seriesShotText(m_seriesShot->first, m_seriesShot->second, elapsed) : runningText(elapsed));
    // At the next whole second, so the count never skips or lags one.
    const qint64 next = elapsed < MomentMs ? MomentMs : (elapsed / 1000 + 1) * 1000;
    // At 2300 ms elapsed the next tick is due at 3000, so the timer gets 700; the delay is always
    // above 0.
    m_timer->start(next - elapsed);
}

void CaptureStatusLine::set(const QString &text)
{
    // A long path in it loses letters in its middle, as a saved path does; the tooltip
    // has it whole.
    const QString shown = m_label->fontMetrics().elidedText(text, Qt::ElideMiddle, m_label->contentsRect().width());
    m_label->setText(shown);
    // An uncut text clears the tooltip, or that of an earlier, longer one would stay.
    m_label->setToolTip(shown == text ? QString() : text);
}
