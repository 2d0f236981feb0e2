#include "capture/session/captureseries.h"

#include <algorithm>

CaptureSeries::CaptureSeries(CaptureSession *session, QObject *parent, Clock *clock)
    : QObject(parent), m_session(session), m_clock(clock ? *clock : Clock::fallback()),
      m_wait(m_clock.timer([this] { tick(); }))
{
    qRegisterMetaType<CaptureSeries::Result>();
    connect(session, &CaptureSession::finished, this, &CaptureSeries::shotFinished);
    connect(session, &CaptureSession::asking, this, &CaptureSeries::asking);
}

QString CaptureSeries::Result::stoppedAtText() const
{
    if (plan.isSingle())
        return QString();
    return QStringLiteral("连续抓图在第 %1 张停止了（在此之前存了 %2 张）").arg(shots).arg(saved);
}

bool CaptureSeries::start(const CaptureRequest &request, const Plan &plan)
{
    if (m_running || m_session->isRunning())
        return false;
    m_request = request;
    m_plan = plan;
    m_plan.intervalSeconds = std::max(0, plan.intervalSeconds);
    m_plan.count = std::max(0, plan.count);
    m_result = Result{};
    m_result.plan = m_plan;
    m_shot = 0;
    m_questions = 0;
    m_stopping = false;
    m_lastSaved = QImage();
    m_running = true;
    startShot();
    return true;
}

void CaptureSeries::startShot()
{
    ++m_shot;
    m_shotStart = m_clock.now();
    CaptureRequest request = m_request;
    if (!m_plan.isSingle()) {
        // Once asked, never again: a later shot that wants a password ends the series.
        request.passwordQuestions = m_questions > 0 ? 0 : 1;
        request.keepUnnamedPassword = true;
    }
    if (m_plan.skipSame)
        request.unlessSameAs = m_lastSaved;
    // Only the first shot's first run may send the password given with the request.
    m_request.password.fill(QChar(u'\0'));
    m_request.password.clear();
    emit shotStarted(m_shot);
    const bool started = m_session->start(request);
    request.password.fill(QChar(u'\0'));
    if (!started && m_running)
        end(Result::End::Failed);
}

void CaptureSeries::asking(bool open)
{
    if (!m_running)
        return;
    // The dialog's time is the user's, not the shot's.
    if (open)
        m_askedAt = m_clock.now();
    else
        m_shotStart += m_clock.now() - m_askedAt;
}

void CaptureSeries::shotFinished(const CaptureSession::Outcome &outcome)
{
    if (!m_running)
        return;
    using Kind = CaptureSession::Outcome::Kind;
    m_result.shots = m_shot;
    m_result.passwordsSentBefore += m_result.last.passwordsSent;
    m_result.last = outcome;
    m_questions += outcome.passwordQuestions;
    m_request.counter = outcome.counter;
    // The device the first shot reached is the one every later shot is sent to.
    if (m_request.device.isEmpty() && !outcome.device.pin.isEmpty()) {
        m_request.device = outcome.device.pin;
        m_request.seriesDevice = true;
    }
    if (outcome.kind == Kind::Saved) {
        ++m_result.saved;
        if (m_plan.skipSame)
            m_lastSaved = outcome.picture;
    } else if (outcome.kind == Kind::Unchanged) {
        ++m_result.skipped;
    }
    for (const CaptureSession::Failure &warning : outcome.warnings)
        if (std::none_of(m_result.warnings.cbegin(), m_result.warnings.cend(),
                         [&](const CaptureSession::Failure &told) { return told.text == warning.text; }))
            m_result.warnings << warning;
    m_result.last.warnings.clear(); // in `warnings`
    emit shotEnded(outcome, m_shot);
    // The screen is the front end's now: the next shot's does not come on top of it here.
    m_result.lastScreenCame = !outcome.picture.isNull();
    m_result.last.picture = QImage();
    if (!m_running)
        return;
    switch (outcome.kind) {
    case Kind::Saved:
    case Kind::Unchanged:
        break;
    case Kind::Cancelled:
        end(Result::End::Stopped);
        return;
    case Kind::Failed:
    case Kind::PasswordUnanswered:
        end(Result::End::Failed);
        return;
    }
    if (outcome.numberUnstored && !m_plan.isSingle()) {
        end(Result::End::NumberNotStored);
        return;
    }
    if (m_stopping) {
        end(Result::End::Stopped);
        return;
    }
    if (m_plan.count > 0 && m_shot >= m_plan.count) {
        end(Result::End::Done);
        return;
    }
    // The next shot starts from the event loop, never inside the last one's end.
    if (qint64(m_plan.intervalSeconds) * 1000 <= m_clock.now() - m_shotStart)
        m_wait->start(0);
    else
        tick();
}

void CaptureSeries::tick()
{
    const qint64 left = qint64(m_plan.intervalSeconds) * 1000 - (m_clock.now() - m_shotStart);
    if (left <= 0) {
        startShot();
        return;
    }
    const int seconds = int((left + 999) / 1000);
    emit waiting(m_shot + 1, seconds);
    if (!m_running) // stopped by whoever was told
        return;
    // Wakes when the seconds shown go down by one.
    m_wait->start(left - qint64(seconds - 1) * 1000);
}

void CaptureSeries::stop()
{
    if (!m_running)
        return;
    if (m_wait->isActive() || !m_session->isRunning()) {
        end(Result::End::Stopped);
        return;
    }
    m_stopping = true;
    m_session->cancel(); // the shot ends cancelled, and the series with it
}

void CaptureSeries::end(Result::End how)
{
    m_running = false;
    m_session->forgetUnnamedPassword();
    m_wait->stop();
    m_request.password.fill(QChar(u'\0'));
    m_request.password.clear();
    m_lastSaved = QImage();
    m_result.end = how;
    emit finished(m_result);
}
