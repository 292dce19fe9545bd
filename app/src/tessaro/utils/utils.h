#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "tessaro/theme/tessaro_theme.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QTextEdit;
class QPlainTextEdit;

// ---- Redrawing after asynchronous work -------------------------------------------

// Runs change and redraws the screen while it is still shown; once the screen is gone
// (the pointer went null) neither happens. Take the QPointer before the co_await.
template <typename W, typename F>
void safeSetState(const QPointer<W> &screen, F &&change)
{
    if (!screen)
        return;
    std::forward<F>(change)();
    screen->update();
}

// ---- Form fields -----------------------------------------------------------------

// A field's current text, "" when there is no field. Untrimmed.
QString fieldText(const QLineEdit *field);
QString fieldText(const QTextEdit *field);
QString fieldText(const QPlainTextEdit *field);

// ---- Opening addresses -----------------------------------------------------------

struct LaunchUrlResult
{
    bool refused = false;  // the address was not handed to the system (see error)
    bool opened = false;   // the system reported that it opened the address
    QString error;         // "Could not launch <address>: <reason>" when refused
};

// Hands a well-formed absolute address (web, mail or connection link) to the system's
// default handler, as the exact text given: never re-written by a URL parser, which
// would read "rdp://678912345" as the IPv4 host 40.119.97.89. A "file:" address, an
// address without a scheme and a drive path are refused and never handed on, so a
// bare connection ID or a path cannot end up run as a program; the refusal is in
// the result. When the system does not open the address (no program takes it),
// opened is false and nothing else is reported.
LaunchUrlResult launchURL(const QString &address);

// How long a connection waits for the desktop's opener to report. An opener
// still running by then counts as having opened the address: some run the
// remote-desktop client itself until the connection ends.
inline constexpr int kOpenerWaitMs = 5000;

// launchURL, but it waits for the system's answer: on Linux the exit of
// xdg-open (up to waitMs). An opener that fails (none installed, no handler for
// the scheme, a handler that ends with an error) is a refusal, with the reason in
// error, like an address that may not be opened.
QCoro::Task<LaunchUrlResult> launchURLAndWait(QString address, int waitMs = kOpenerWaitMs);

// Opens the exact text of an address; true when the system took it.
using UrlOpener = std::function<bool(const QString &address)>;
// Replaces the system opener (tests launch nothing); an empty function restores it.
void setUrlOpener(UrlOpener opener);

// ---- Texts -----------------------------------------------------------------------

// "" for no date-time; otherwise the date-time formatted by a pattern or a known
// skeleton ("yMMMd", "Hm", ...) in the locale ("pl", "en", "pl_PL", ...).
QString dateTimeFormat(const QString &format, const std::optional<QDateTime> &dateTime,
                       const QString &locale);

// The search field's test: true for an empty query, otherwise a case-insensitive
// "contains".
bool searchResult(const QString &text, const QString &query);

// The part of an address after its first "@" (up to a second "@", if any).
QString getEmailDomain(const QString &email);

// The text when it has at most max characters (UTF-16 code units), else its first
// max characters and "…"; the cut moves back to a character boundary so that no
// emoji or accented letter is split.
QString maybeHandleOverflow(const QString &text, int max);

// ---- Window widths -----------------------------------------------------------------

constexpr int kPhoneWidthLimit = 479;
constexpr int kTabletWidthLimit = 767;
constexpr int kTabletLandscapeWidthLimit = 991;

// The flag that belongs to a window of this width: below 479 phone, below 767
// tablet, below 991 tabletLandscape, else desktop.
bool responsiveVisibility(int windowWidth, bool phone = true, bool tablet = true,
                          bool tabletLandscape = true, bool desktop = true);
// The same for the window that holds the widget.
bool responsiveVisibility(const QWidget *context, bool phone = true, bool tablet = true,
                          bool tabletLandscape = true, bool desktop = true);

// ---- Lists -------------------------------------------------------------------------

// The items with separator between each two of them.
template <typename T>
QList<T> divide(const QList<T> &items, const T &separator)
{
    QList<T> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(items[i]);
    }
    return out;
}

// For widgets: a new separator from the factory between each two items.
QList<QWidget *> divide(const QList<QWidget *> &items, const std::function<QWidget *()> &separator);

template <typename T>
QList<std::pair<int, T>> enumerate(const QList<T> &items)
{
    QList<std::pair<int, T>> out;
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append({int(i), items[i]});
    return out;
}

template <typename T>
QList<T> withoutNulls(const QList<std::optional<T>> &items)
{
    QList<T> out;
    for (const auto &item : items)
        if (item)
            out.append(*item);
    return out;
}

template <typename T>
QList<T *> withoutNulls(const QList<T *> &items)
{
    QList<T *> out;
    for (T *item : items)
        if (item)
            out.append(item);
    return out;
}

// ---- Language and theme of the running application -------------------------------

// The stored choice: "system" gives the system mode, "dark" the dark mode, anything
// else the light mode.
ThemeMode themeModeFromSetting(const QString &theme);

// Apply a language or theme choice to the whole application (every screen redraws).
void setAppLanguage(const QString &language);
void setDarkModeSetting(ThemeMode mode);
