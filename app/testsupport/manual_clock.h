#pragma once

#include "tessaro/utils/tz_timer.h"

#include <QtGlobal>

#include <map>
#include <memory>

// A clock that tests advance by hand. While installed, every TzTimer the application
// creates runs on it, so waiting periods pass in no real time. Timers may outlive
// the clock (a singleton keeps one); they then never fire.
class ManualClock
{
public:
    ManualClock();   // installs itself as the timer factory
    ~ManualClock();  // restores the real timers

    qint64 now() const;
    // Moves the time forward, firing every due timer in time order.
    void advance(int milliseconds);
    int pendingTimers() const;

    class Timer;
    struct State;

private:
    std::shared_ptr<State> m_state;
};
