/*
 * Timers share a Wait with the clock, which holds it weakly, so a destroyed timer's wait simply
 * expires. Starting a timer sets its due moment and a fresh order number; advance() then runs due
 * waits one by one, while a wait of zero or less is also queued on the event loop.
 */
#include "tests/support/manualclock.h"

#include <QMetaObject>

#include <algorithm>

struct ManualClock::Wait
{
    std::function<void()> timeout;
    bool active = false;
    qint64 due = 0;
    quint64 order = 0;
};

class ManualTimer final : public Clock::Timer
{
public:
    ManualTimer(ManualClock &clock, std::function<void()> timeout) : m_clock(clock), m_wait(std::make_shared<ManualClock::Wait>())
    {
        m_wait->timeout = std::move(timeout);
        clock.m_waits.push_back(m_wait);
    }

    void start(qint64 ms) override
    {
        m_wait->active = true;
        m_wait->due = m_clock.m_now + std::max<qint64>(0, ms);
        // The order number also marks this very start: a queued run from an earlier start finds
        // another number and does nothing. If advance() got there first, the wait is no longer
        // active.
        const quint64 order = m_wait->order = ++m_clock.m_started;
        if (ms > 0)
            return;
        QMetaObject::invokeMethod(
            &m_clock.m_context,
            [wait = std::weak_ptr<ManualClock::Wait>(m_wait), order] {
                const std::shared_ptr<ManualClock::Wait> w = wait.lock();
                if (w && w->active && w->order == order) {
                    w->active = false;
                    w->timeout();
                }
            },
            Qt::QueuedConnection);
    }
    void stop() override { m_wait->active = false; }
    bool isActive() const override { return m_wait->active; }

private:
    ManualClock &m_clock;
    std::shared_ptr<ManualClock::Wait> m_wait;
};

ManualClock::ManualClock() = default;
ManualClock::~ManualClock() = default;

std::unique_ptr<Clock::Timer> ManualClock::timer(std::function<void()> timeout)
{
    return std::make_unique<ManualTimer>(*this, std::move(timeout));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 until = m_now + std::max<qint64>(0, ms);
    for (;;) {
        std::erase_if(m_waits, [](const std::weak_ptr<Wait> &w) { return w.expired(); });
        // Searched afresh after each timeout, which may start, stop or destroy timers. From 0,
        // advance(100) runs a wait due at 30; if that starts one of 40, it runs too, at 70.
        std::shared_ptr<Wait> next;
        for (const std::weak_ptr<Wait> &weak : m_waits) {
            const std::shared_ptr<Wait> w = weak.lock();
            if (w && w->active && w->due <= until
                && (!next || w->due < next->due || (w->due == next->due && w->order < next->order)))
                next = w;
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->due);
        // Cleared first, so that the timeout can start its own timer again.
        next->active = false;
        next->timeout();
    }
    m_now = until;
}
