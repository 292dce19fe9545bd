/*
 * Replaces the application's timer factory with one whose timers run on a shared time that only
 * advance() moves. Each Timer enters State::due under its due time, with an id that stop() uses to
 * remove that entry. advance() fires due entries in time order, setting now to each one's due time
 * first. State is held through shared_ptr, so timers that outlive the clock keep valid state.
 */
#include "manual_clock.h"

struct ManualClock::State
{
    qint64 now = 0;
    quint64 nextId = 1;
    std::multimap<qint64, std::pair<quint64, Timer *>> due;

    void cancel(quint64 id)
    {
        for (auto it = due.begin(); it != due.end(); ++it) {
            if (it->second.first == id) {
                due.erase(it);
                return;
            }
        }
    }
};

class ManualClock::Timer final : public TzTimer
{
public:
    explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~Timer() override { stop(); }
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        stop();
        m_callback = std::move(onTimeout);
        m_id = m_state->nextId++;
        m_state->due.emplace(m_state->now + milliseconds, std::make_pair(m_id, this));
    }
    void stop() override
    {
        if (m_id)
            m_state->cancel(m_id);
        m_id = 0;
        m_callback = nullptr;
    }
    bool isActive() const override { return m_id != 0; }

    void fire()
    {
        m_id = 0;
        // The timer is marked idle and its callback moved out before it runs, so a callback that
        // restarts this same timer keeps its new entry.
        auto cb = std::move(m_callback);
        m_callback = nullptr;
        if (cb)
            cb();
    }

private:
    std::shared_ptr<State> m_state;
    quint64 m_id = 0;
    std::function<void()> m_callback;
};

ManualClock::ManualClock() : m_state(std::make_shared<State>())
{
    setTzTimerFactory([s = m_state]() -> std::unique_ptr<TzTimer> { return std::make_unique<Timer>(s); });
}

ManualClock::~ManualClock() { setTzTimerFactory({}); }

qint64 ManualClock::now() const { return m_state->now; }
int ManualClock::pendingTimers() const { return int(m_state->due.size()); }

void ManualClock::advance(int milliseconds)
{
    const qint64 target = m_state->now + milliseconds;
    // Timers started by a callback inside the window fire in the same call. For example, with now
    // at 0, advance(100) fires a timer due at 40; if it restarts itself for 30 ms, it fires again
    // at 70.
    while (!m_state->due.empty() && m_state->due.begin()->first <= target) {
        auto it = m_state->due.begin();
        m_state->now = it->first;
        Timer *timer = it->second.second;
        m_state->due.erase(it);
        timer->fire();
    }
    m_state->now = target;
}
