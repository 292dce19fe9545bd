/*
 * Queues snack bars in a singleton created on first use. show records each bar in the history and
 * queues it; showNext moves the next bar into current and starts a timer whose expiry calls
 * showNext again. Bars therefore advance one at a time until the queue is empty and current is
 * reset, and each change emits currentChanged.
 */
#include "tessaro/ui_host/snack_bar_host.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/tz_timer.h"

namespace {
std::unique_ptr<TzSnackBarHost> &holder()
{
    static std::unique_ptr<TzSnackBarHost> host;
    return host;
}
} // namespace

TzSnackBarHost::TzSnackBarHost() = default;
TzSnackBarHost::~TzSnackBarHost() = default;

TzSnackBarHost &TzSnackBarHost::instance()
{
    auto &h = holder();
    if (!h)
        h.reset(new TzSnackBarHost());
    return *h;
}

// Destroying the host also destroys its timer, so no pending expiry reaches the old object; the
// next instance() builds a fresh host.
void TzSnackBarHost::resetForTesting() { holder().reset(); }

void TzSnackBarHost::show(const TzSnackBar &bar)
{
    m_history.append(bar);
    m_queue.append(bar);
    // Display starts only when nothing is showing; otherwise the bar waits for the current timer
    // to run out.
    if (!m_current)
        showNext();
}

void TzSnackBarHost::showNext()
{
    // The old timer is stopped so that its expiry cannot advance the queue a second time after a
    // manual hide.
    if (m_timer)
        m_timer->stop();
    if (m_queue.isEmpty()) {
        m_current.reset();
        Q_EMIT currentChanged();
        return;
    }
    m_current = m_queue.takeFirst();
    // A fresh timer each time, so a clock installed by a test applies at once.
    m_timer = createTzTimer();
    m_timer->start(m_current->durationMs, [this] { showNext(); });
    Q_EMIT currentChanged();
}

void TzSnackBarHost::hideCurrent()
{
    // With nothing showing, nothing happens, and no signal is emitted.
    if (m_current)
        showNext();
}

void TzSnackBarHost::clearAll()
{
    // The queue is cleared first, so the showNext inside hideCurrent finds it empty and resets
    // current.
    m_queue.clear();
    hideCurrent();
}

void showSnackBar(const TzSnackBar &bar) { TzSnackBarHost::instance().show(bar); }

void showSnackBar(const QString &text, int durationMs)
{
    TzSnackBar bar;
    bar.text = text;
    bar.durationMs = durationMs;
    showSnackBar(bar);
}

void hideCurrentSnackBar() { TzSnackBarHost::instance().hideCurrent(); }

namespace {
void showScreenSnackBar(const QString &text, const QColor &background, int durationMs)
{
    showSnackBar(TzSnackBar{text, background, QColor(Qt::white), durationMs, false});
}
}  // namespace

void showSuccessSnackBar(const QString &text, int durationMs)
{
    showScreenSnackBar(text, TessaroTheme::of().accent3(), durationMs);
}

void showErrorSnackBar(const QString &text, int durationMs)
{
    showScreenSnackBar(text, TessaroTheme::of().error(), durationMs);
}
