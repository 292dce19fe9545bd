#include "contact_list_page/keyed_debouncer.h"

KeyedDebouncer &KeyedDebouncer::instance()
{
    static KeyedDebouncer debouncer;
    return debouncer;
}

void KeyedDebouncer::debounce(const QString &key, int milliseconds, std::function<void()> action)
{
    auto &timer = m_timers[key];
    // A timer made under another clock (a test swapped the factory) is not reused.
    timer = createTzTimer();
    timer->start(milliseconds, std::move(action));
}

void KeyedDebouncer::cancel(const QString &key)
{
    if (auto it = m_timers.find(key); it != m_timers.end() && *it)
        (*it)->stop();
}

bool KeyedDebouncer::isPending(const QString &key) const
{
    auto it = m_timers.find(key);
    return it != m_timers.end() && *it && (*it)->isActive();
}
