#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TzTimer;

// One snack bar. Invalid colours mean the toolkit's default look.
struct TzSnackBar
{
    static constexpr int kDefaultDurationMs = 4000;
    QString text;
    QColor backgroundColor;
    QColor textColor;
    int durationMs = kDefaultDurationMs;
    bool showSpinner = false;
};

// The window's snack bars: one is shown at a time; one shown while another is up
// waits for it to end, as the screens expect. Works without a window, so tests of
// the services that report through it need none; TzSnackBarView draws it.
class TzSnackBarHost : public QObject
{
    Q_OBJECT
public:
    static TzSnackBarHost &instance();
    static void resetForTesting();

    void show(const TzSnackBar &bar);
    // Hides the snack bar that is showing, if any; the next waiting one follows.
    void hideCurrent();
    // Hides the current one and drops every waiting one.
    void clearAll();

    const std::optional<TzSnackBar> &current() const { return m_current; }
    int waitingCount() const { return int(m_queue.size()); }
    // Every snack bar shown since the start (or the last clearHistory), for tests.
    const QList<TzSnackBar> &history() const { return m_history; }
    void clearHistory() { m_history.clear(); }

Q_SIGNALS:
    void currentChanged();

private:
    TzSnackBarHost();
    ~TzSnackBarHost() override;
    friend struct std::default_delete<TzSnackBarHost>;
    void showNext();

    std::optional<TzSnackBar> m_current;
    QList<TzSnackBar> m_queue;
    QList<TzSnackBar> m_history;
    std::unique_ptr<TzTimer> m_timer;
};

// Shorthands for the screens.
void showSnackBar(const TzSnackBar &bar);
void showSnackBar(const QString &text, int durationMs = TzSnackBar::kDefaultDurationMs);
void hideCurrentSnackBar();

// A screen's own outcome: white text on the theme's accent3 colour (a success) or
// on its error colour (a failure or refusal), for 3 seconds unless told otherwise.
// Texts from the backend or from other accounts go in as they are: snack bars
// show plain text.
inline constexpr int kScreenSnackBarMs = 3000;
void showSuccessSnackBar(const QString &text, int durationMs = kScreenSnackBarMs);
void showErrorSnackBar(const QString &text, int durationMs = kScreenSnackBarMs);
