#include "manual_clock.h"

class ManualClock::Timer final : public TzTimer
{
public:
    explicit Timer(ManualClock *clock) : m_clock(clock) {}
    ~Timer() override { stop(); }
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        stop();
        m_callback = std::move(onTimeout);
        m_id = m_clock->schedule(m_clock->now() + milliseconds, this);
    }
    void stop() override
    {
        if (m_id)
            m_clock->cancel(m_id);
        m_id = 0;
        m_callback = nullptr;
    }
    bool isActive() const override { return m_id != 0; }

    void fire()
    {
        m_id = 0;
        auto cb = std::move(m_callback);
        m_callback = nullptr;
        if (cb)
            cb();
    }

private:
    ManualClock *m_clock;
    quint64 m_id = 0;
    std::function<void()> m_callback;
};

ManualClock::ManualClock()
{
    setTzTimerFactory([this]() -> std::unique_ptr<TzTimer> { return std::make_unique<Timer>(this); });
}

ManualClock::~ManualClock() { setTzTimerFactory({}); }

quint64 ManualClock::schedule(qint64 due, Timer *timer)
{
    const quint64 id = m_nextId++;
    m_due.emplace(due, std::make_pair(id, timer));
    return id;
}

void ManualClock::cancel(quint64 id)
{
    for (auto it = m_due.begin(); it != m_due.end(); ++it) {
        if (it->second.first == id) {
            m_due.erase(it);
            return;
        }
    }
}

void ManualClock::advance(int milliseconds)
{
    const qint64 target = m_now + milliseconds;
    while (!m_due.empty() && m_due.begin()->first <= target) {
        auto it = m_due.begin();
        m_now = it->first;
        Timer *timer = it->second.second;
        m_due.erase(it);
        timer->fire();
    }
    m_now = target;
}
