#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Where a series and the status line read the time and wait for it: the system's monotonic
// clock and Qt's timers, or a clock a test moves by hand so an interval or a countdown is
// checked to the millisecond whatever the machine's speed.
class Clock
{
public:
    // A single-shot wait: `timeout` runs from the event loop once the time has come.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Restarts the wait; 0 or less: at the next turn of the event loop.
        virtual void start(qint64 ms) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~Clock() = default;
    // Milliseconds from a fixed moment; never goes back.
    virtual qint64 now() const = 0;
    virtual std::unique_ptr<Timer> timer(std::function<void()> timeout) = 0;

    static Clock &system();
    // The clock of series and status lines made from now on, when they are given none;
    // nullptr: the system's again.
    static void setDefault(Clock *clock);
    static Clock &fallback();
};
