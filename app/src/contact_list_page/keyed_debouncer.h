#pragma once

#include "tessaro/utils/tz_timer.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// Waits for a pause: each call under a key cancels the action still pending
// under that key and starts the wait anew, so a burst of calls runs the last
// action once. One table for the whole application: callers that share a key
// share the wait. Timers come from tzTimerFactory(), so tests can run the
// waiting periods on a clock they advance by hand.
class KeyedDebouncer
{
public:
    static KeyedDebouncer &instance();

    void debounce(const QString &key, int milliseconds, std::function<void()> action);
    // Drops what is pending under the key without running it.
    void cancel(const QString &key);
    bool isPending(const QString &key) const;

private:
    KeyedDebouncer() = default;
    // A fired timer stays in the table, idle, until the next call under its key
    // replaces it: it is never deleted from inside its own timeout.
    QHash<QString, std::shared_ptr<TzTimer>> m_timers;
};
