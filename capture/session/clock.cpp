#include "capture/session/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

class SystemTimer final : public Clock::Timer
{
public:
    explicit SystemTimer(std::function<void()> timeout)
    {
        m_timer.setSingleShot(true);
        // A second counted down is shown as one: a coarse timer's early wake would show
        // the same number twice.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(timeout));
    }
    void start(qint64 ms) override
    {
        m_timer.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock
{
public:
    qint64 now() const override
    {
        static const QElapsedTimer since = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return since.elapsed();
    }
    std::unique_ptr<Timer> timer(std::function<void()> timeout) override
    {
        return std::make_unique<SystemTimer>(std::move(timeout));
    }
};

Clock *defaultClock = nullptr;

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

void Clock::setDefault(Clock *clock)
{
    defaultClock = clock;
}

Clock &Clock::fallback()
{
    return defaultClock ? *defaultClock : system();
}
