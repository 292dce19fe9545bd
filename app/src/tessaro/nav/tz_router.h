#pragma once

#include "tessaro/nav/tz_route.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class AppStateNotifier;
class QStackedWidget;
class TzPageHost;

// Our router over a stack of pages. Locations are matched on their path; every
// navigation and every change announced by the AppStateNotifier runs the sign-in
// redirects. The pages live in view(), a stacked widget that shows the top page.
class TzRouter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRedirectLimit = 5;

    TzRouter(QList<TzRoute> routes, AppStateNotifier &notifier, const QString &initialLocation,
             std::function<QWidget *(const TzParameters &)> errorBuilder,
             std::function<QString()> errorContentKey, QObject *parent = nullptr);
    ~TzRouter() override;

    // The router of the running application (the one created last), or nullptr.
    static TzRouter *instance();

    QStackedWidget *view() const;

    // Replaces the pages shown with the page of the location (or route name).
    void go(const QString &location);
    void goNamed(const QString &name);
    // Puts a new page of the named route on top. The stack keeps at most one page
    // per route: a page of that route further down is dropped, so pushing the
    // contact list after every save does not pile pages up.
    void pushNamed(const QString &name);
    // Goes back to the topmost page of the named route, the very page with what
    // it holds, dropping the pages above it; pushes a new one when the stack has
    // none. Only for a screen that is returned to on purpose (pushNamed keeps
    // bringing fresh pages).
    void returnToNamed(const QString &name);
    bool canPop() const;
    void pop();

    QString currentLocation() const;
    QString currentRouteName() const;   // "" on the error page
    QStringList stackLocations() const;
    int stackDepth() const;
    // The page shown on top (nullptr while the splash image covers it).
    QWidget *currentPage() const;
    bool isShowingSplash() const;

    const TzRoute *routeByName(const QString &name) const;
    const TzRoute *routeForLocation(const QString &location) const;

Q_SIGNALS:
    void locationChanged(const QString &location);

private:
    struct Resolved
    {
        const TzRoute *route = nullptr;   // nullptr: error page
        QString location;
    };
    struct Entry
    {
        const TzRoute *route = nullptr;
        QString location;
        TzPageHost *host = nullptr;
    };

    Resolved resolve(QString location);
    std::optional<QString> redirectFor(const TzRoute &route, const QString &location);
    Entry makeEntry(const Resolved &r);
    void refreshPage(Entry &entry);
    void dropEntry(const Entry &entry);
    void showTop();
    void scheduleRefresh();
    void refresh();
    TzParameters parametersFor(const QString &location) const;
    QString wantedContentKey(const Entry &entry) const;
    bool splashWanted(const Entry &entry) const;

    QList<TzRoute> m_routes;
    AppStateNotifier &m_notifier;
    std::function<QWidget *(const TzParameters &)> m_errorBuilder;
    std::function<QString()> m_errorContentKey;
    QList<Entry> m_stack;
    QPointer<QStackedWidget> m_view;
    bool m_refreshPending = false;
    QString m_lastReported;
};

// Strips query and fragment and a trailing slash (but for "/").
QString tzLocationPath(const QString &location);
