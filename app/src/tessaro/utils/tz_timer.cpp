/*
 * Supplies the one-shot TzTimer: createTzTimer builds a timer from an installed factory when one
 * is set, otherwise a single-shot QTimer-backed timer.
 */
#include "tessaro/utils/tz_timer.h"

#include <QTimer>

namespace {
class QtTimer final : public TzTimer
{
public:
    QtTimer()
    {
        m_timer.setSingleShot(true);
        // The context object is m_timer itself, so the connection ends when the timer is
        // destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Move the callback out first: it may restart this timer.
            auto cb = std::move(m_callback);
            // Emptied explicitly, because a moved-from std::function is left in an unspecified
            // state.
            m_callback = nullptr;
            if (cb)
                cb();
        });
    }
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        m_callback = std::move(onTimeout);
        m_timer.start(milliseconds);
    }
    void stop() override
    {
        m_timer.stop();
        // Dropping the callback also releases everything it captured.
        m_callback = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

TzTimerFactory &factory()
{
    // Function-local static, empty until setTzTimerFactory stores a factory.
    static TzTimerFactory f;
    return f;
}
} // namespace

std::unique_ptr<TzTimer> createTzTimer()
{
    if (factory())
        return factory()();
    return std::make_unique<QtTimer>();
}

void setTzTimerFactory(TzTimerFactory f) { factory() = std::move(f); }
