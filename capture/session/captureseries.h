#pragma once

#include "capture/session/capturerequest.h"
#include "capture/session/capturesession.h"
#include "capture/session/clock.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

// Every capture a front end makes: one screen after another through one capture session,
// each shot a capture as any other (the next number, the chosen format); a single capture
// is a plan of one shot. A shot starts `intervalSeconds` after the last one started (at
// once when that one took longer; the time a password or device dialog is open does not
// count). The first shot's device is the series': the later ones go to it alone, by its
// PIN, and the password is asked for at most once, the later shots sending the same one.
// The first shot that fails, is called off or wants a password it may not ask for ends
// the series, and so does a shot saved whose number could not be stored.
//
//   start(request, plan) -> [shotStarted(n) ... shotEnded(outcome, n) waiting(n + 1, s)...]
//                        -> finished(result)
//
// It takes the session's finished() itself while it runs; the session's listing of devices
// is no shot.
class CaptureSeries : public QObject
{
    Q_OBJECT

public:
    static constexpr int MinIntervalSeconds = 1;
    static constexpr int MaxIntervalSeconds = 3600;
    static constexpr int MaxCount = 9999; // a series of a count, in the window and on the command line

    struct Plan
    {
        int intervalSeconds = 0; // 0: back to back
        int count = 0;           // 0: until stopped
        bool skipSame = false;   // a screen the same as the last saved one is not saved

        bool operator==(const Plan &) const = default;

        // One capture: one shot, no interval.
        static Plan single() { return Plan{0, 1, false}; }
        bool isSingle() const { return count == 1; }
    };

    struct Result
    {
        enum class End {
            Done,    // every shot of the plan was taken
            Stopped, // the user stopped it
            Failed,  // a shot failed: `last` says why
            // A shot was saved but its number could not be stored: the series' last warning
            // says why. The next shots would take numbers the store cannot keep either.
            NumberNotStored,
        };
        End end = End::Done;
        Plan plan;
        int shots = 0;   // shots taken, the last one too
        int saved = 0;   // of them, those saved
        int skipped = 0; // of them, those the same as the last saved one
        CaptureSession::Outcome last; // the last shot's, without its picture (shotEnded() had it)
        bool lastScreenCame = false;  // the last shot's screen came, saved or not
        QList<CaptureSession::Failure> warnings; // every shot's, each told once
        // Passwords that went to the device in the shots before the last one.
        int passwordsSentBefore = 0;

        // Where a failed series stopped, for the front end's words: "连续抓图在第 K 张停止了
        // （在此之前存了 N 张）" without its punctuation; empty for a plan of one.
        QString stoppedAtText() const;
    };

    // The interval is kept on `clock`, Clock::fallback() when none is given.
    explicit CaptureSeries(CaptureSession *session, QObject *parent = nullptr, Clock *clock = nullptr);

    // Starts the first shot with `request`: false while a series or a capture runs. A
    // password given with the request goes with the first shot alone.
    bool start(const CaptureRequest &request, const Plan &plan);
    bool isRunning() const { return m_running; }


    // The user ends the series: at once between shots; during one, its loader is ended as
    // a capture's is, and the series ends with that shot.
    void stop();

    const Plan &plan() const { return m_plan; }
    // The shot running or last taken, from 1.
    int shot() const { return m_shot; }

signals:
    void shotStarted(int shot);
    // Every shot's end, before the series goes on or ends.
    void shotEnded(const CaptureSession::Outcome &outcome, int shot);
    // Until the next shot starts, once a second: the shot to come and the seconds left.
    void waiting(int nextShot, int secondsLeft);
    void finished(const CaptureSeries::Result &result);

private:
    void startShot();
    void shotFinished(const CaptureSession::Outcome &outcome);
    void asking(bool open);
    void tick();
    void end(Result::End how);

    CaptureSession *m_session;
    CaptureRequest m_request;
    Plan m_plan;
    bool m_running = false;
    bool m_stopping = false;
    int m_shot = 0;
    int m_questions = 0; // password questions asked in this series
    QImage m_lastSaved;
    Clock &m_clock;
    qint64 m_shotStart = 0; // on m_clock
    qint64 m_askedAt = 0;   // when the open dialog opened
    std::unique_ptr<Clock::Timer> m_wait;
    Result m_result;
};

Q_DECLARE_METATYPE(CaptureSeries::Result)
