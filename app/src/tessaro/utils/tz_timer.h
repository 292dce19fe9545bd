#pragma once

#include <functional>
#include <memory>

// A one-shot timer. Code with waiting periods (the token-refresh hold of the user
// stream, the splash timer) takes its timers from tzTimerFactory(), so tests can swap
// real time for a clock they advance by hand instead of sleeping.
class TzTimer
{
public:
    virtual ~TzTimer() = default;
    // (Re)starts the timer; a pending timeout is dropped.
    virtual void start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using TzTimerFactory = std::function<std::unique_ptr<TzTimer>()>;

// Makes a timer from the current factory (real QTimer-based timers by default).
std::unique_ptr<TzTimer> createTzTimer();
// Replaces the factory; an empty function restores the real timers.
void setTzTimerFactory(TzTimerFactory factory);
