#pragma once

#include "capture/session/clock.h"

#include <QObject>

#include <memory>
#include <vector>

// A clock that stands still until the test moves it. A wait runs when the clock is moved
// to its moment or past it, with the clock at that moment; a wait started for now runs at
// the next turn of the event loop, as a zero timer does.
class ManualClock final : public Clock
{
public:
    ManualClock();
    ~ManualClock() override;

    qint64 now() const override { return m_now; }
    std::unique_ptr<Timer> timer(std::function<void()> timeout) override;

    // Moves the time on by `ms`, running each wait that falls due on the way, in order.
    void advance(qint64 ms);

private:
    friend class ManualTimer;
    struct Wait;
    qint64 m_now = 0;
    quint64 m_started = 0; // waits started so far: ties run in the order started
    std::vector<std::weak_ptr<Wait>> m_waits;
    QObject m_context; // the event loop's runs of waits due at once die with the clock
};

// Series and status lines made while it lives use `clock`.
class DefaultClockScope
{
public:
    explicit DefaultClockScope(Clock &clock) { Clock::setDefault(&clock); }
    ~DefaultClockScope() { Clock::setDefault(nullptr); }
    DefaultClockScope(const DefaultClockScope &) = delete;
    DefaultClockScope &operator=(const DefaultClockScope &) = delete;
};
