#pragma once

#include "tessaro/utils/tz_timer.h"

#include <QtGlobal>

#include <map>
#include <memory>

// A clock that tests advance by hand. While installed, every TzTimer the application
// creates runs on it, so waiting periods pass in no real time.
class ManualClock
{
public:
    ManualClock();   // installs itself as the timer factory
    ~ManualClock();  // restores the real timers

    qint64 now() const { return m_now; }
    // Moves the time forward, firing every due timer in time order.
    void advance(int milliseconds);
    int pendingTimers() const { return int(m_due.size()); }

    class Timer;

private:
    friend class Timer;
    quint64 schedule(qint64 due, Timer *timer);
    void cancel(quint64 id);

    qint64 m_now = 0;
    quint64 m_nextId = 1;
    std::multimap<qint64, std::pair<quint64, Timer *>> m_due;
};
