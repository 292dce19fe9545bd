/*
 * Implements the router: a navigation resolves a location through the sign-in redirects to a route
 * or to the error page, wraps its page in a TzPageHost added to the stacked view, and records the
 * entry in m_stack. The notifier's changed() schedules one refresh per event-loop turn, which
 * resolves the top location again, drops sign-in-only pages after a sign-out and rebuilds any page
 * whose content key no longer matches. Content keys choose between the splash widget, the route's
 * page and the error page, so a page keeps its state until what it should show changes.
 */
#include "tessaro/nav/tz_router.h"

#include "components/flow/screen_navigation.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_page_host.h"

#include <QStackedWidget>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>

namespace {
// A QPointer, so instance() returns nullptr once the router is destroyed.
QPointer<TzRouter> &current()
{
    static QPointer<TzRouter> router;
    return router;
}

// Has no colon, so it never equals a route key (name, colon, extra) or an error key.
const QString kSplashKey = QStringLiteral("#splash");
const QString kLoginPath = QStringLiteral("/login");
} // namespace

// Example: "contacts/?x=1#top" is cut to "contacts/", gets a leading slash and loses the trailing
// one, giving "/contacts"; "" and "?a" give "/".
QString tzLocationPath(const QString &location)
{
    QString path = location;
    const auto cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        path.truncate(cut);
    if (path.isEmpty())
        return QStringLiteral("/");
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

TzRouter::TzRouter(QList<TzRoute> routes, AppStateNotifier &notifier, const QString &initialLocation,
                   std::function<QWidget *(const TzParameters &)> errorBuilder,
                   std::function<QString()> errorContentKey, QObject *parent)
    : QObject(parent), m_routes(std::move(routes)), m_notifier(notifier),
      m_errorBuilder(std::move(errorBuilder)), m_errorContentKey(std::move(errorContentKey)),
      m_view(new QStackedWidget())
{
    m_view->setObjectName(QStringLiteral("routerView"));
    // The router constructed last is the one instance() returns.
    current() = this;
    // The screens' pushes and steps back reach the router through here.
    setScreenNavigator({&::pushNamed, &::safePop, &::returnToNamed});
    connect(&m_notifier, &AppStateNotifier::changed, this, &TzRouter::scheduleRefresh);
    // showTop records this first location, so a slot connected after construction hears only later
    // changes.
    go(initialLocation);
}

TzRouter::~TzRouter()
{
    // The view may already be owned (and deleted) by a window.
    delete m_view.data();
}

TzRouter *TzRouter::instance() { return current(); }

QStackedWidget *TzRouter::view() const { return m_view; }

const TzRoute *TzRouter::routeByName(const QString &name) const
{
    // Linear search; the first route with that name wins.
    for (const auto &r : m_routes)
        if (r.name == name)
            return &r;
    return nullptr;
}

const TzRoute *TzRouter::routeForLocation(const QString &location) const
{
    const QString path = tzLocationPath(location);
    for (const auto &r : m_routes)
        if (r.path == path)
            return &r;
    return nullptr;
}

std::optional<QString> TzRouter::redirectFor(const TzRoute &route, const QString &location)
{
    // A saved location is consumed by the first signed-in resolve that sees it, so it is restored
    // once.
    if (m_notifier.shouldRedirect()) {
        const QString saved = *m_notifier.redirectLocation;
        m_notifier.redirectLocation.reset();
        return saved;
    }
    // Only the first protected location asked for is kept, even across several redirects.
    if (route.requireAuth && !m_notifier.loggedIn()) {
        m_notifier.setRedirectLocationIfUnset(location);
        return kLoginPath;
    }
    return std::nullopt;
}

TzRouter::Resolved TzRouter::resolve(QString location)
{
    // At most kRedirectLimit + 1 lookups. Signed out, "/contacts" saves itself and yields
    // "/login", which resolves on the second hop; after sign-in, resolving "/login" yields the
    // saved "/contacts" and clears it. A target equal to the location stops at once. An unknown
    // path goes to the error page with no redirect.
    for (int hop = 0; hop <= kRedirectLimit; ++hop) {
        const TzRoute *route = routeForLocation(location);
        if (!route)
            return {nullptr, location};
        const auto target = redirectFor(*route, location);
        if (!target || *target == location)
            return {route, location};
        location = *target;
    }
    qWarning("TzRouter: too many redirects, showing the error page");
    return {nullptr, location};
}

TzParameters TzRouter::parametersFor(const QString &location) const
{
    TzParameters p;
    p.location = location;
    p.path = tzLocationPath(location);
    const auto q = location.indexOf(u'?');
    if (q >= 0) {
        // Example: "/contact/edit?id=7&x=a%20b#top" gives id = "7" and x = "a b"; for a repeated
        // key, insert keeps the last value.
        const QUrlQuery query(location.mid(q + 1).section(u'#', 0, 0));
        for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
            p.queryParameters.insert(k, v);
    }
    return p;
}

bool TzRouter::splashWanted(const Entry &entry) const
{
    // The error page shows its content at once; every route waits for start-up.
    return entry.route && (!m_notifier.user || m_notifier.showSplashImage);
}

QString TzRouter::wantedContentKey(const Entry &entry) const
{
    if (splashWanted(entry))
        return kSplashKey;
    if (!entry.route)
        return QStringLiteral("#error:") + (m_errorContentKey ? m_errorContentKey() : QString());
    const QString extra = entry.route->contentKey ? entry.route->contentKey() : QString();
    // E.g. "contactListPage:" for a plain route and "_initialize:contactList" for the root; a
    // change of extra forces a rebuild.
    return entry.route->name + u':' + extra;
}

void TzRouter::refreshPage(Entry &entry)
{
    const QString key = wantedContentKey(entry);
    // A host with no content (a builder that returned nullptr) is built again even when the key
    // matches.
    if (entry.host->content() && entry.host->contentKey() == key)
        return;
    QWidget *content = nullptr;
    if (key == kSplashKey)
        content = new TzSplashWidget();
    else if (entry.route)
        content = entry.route->builder(parametersFor(entry.location));
    else
        content = m_errorBuilder(parametersFor(entry.location));
    entry.host->setContent(content, key);
}

TzRouter::Entry TzRouter::makeEntry(const Resolved &r)
{
    // The host joins the view before its first content is built; a null route names it
    // "page:error".
    Entry e{r.route, r.location, new TzPageHost()};
    e.host->setObjectName(r.route ? QStringLiteral("page:") + r.route->name : QStringLiteral("page:error"));
    m_view->addWidget(e.host);
    refreshPage(e);
    return e;
}

void TzRouter::dropEntry(const Entry &entry)
{
    m_view->removeWidget(entry.host);
    entry.host->hide();
    // Deferred, since the page being dropped may own the slot that started this navigation.
    entry.host->deleteLater();
}

void TzRouter::showTop()
{
    if (m_stack.isEmpty())
        return;
    m_view->setCurrentWidget(m_stack.last().host);
    const QString loc = currentLocation();
    // Popping back to a page at the same location as the last report emits nothing.
    if (loc != m_lastReported) {
        m_lastReported = loc;
        Q_EMIT locationChanged(loc);
    }
}

void TzRouter::go(const QString &location)
{
    const Resolved r = resolve(location);
    // The new page is added before the old ones are dropped, so the view never runs empty in
    // between.
    const auto old = m_stack;
    m_stack.clear();
    m_stack.append(makeEntry(r));
    for (const auto &e : old)
        dropEntry(e);
    showTop();
}

void TzRouter::goNamed(const QString &name)
{
    const TzRoute *route = routeByName(name);
    if (!route) {
        qWarning("TzRouter: no route named %s", qPrintable(name));
        return;
    }
    // Navigates by the route's bare path, with no query.
    go(route->path);
}

void TzRouter::pushNamed(const QString &name)
{
    const TzRoute *route = routeByName(name);
    if (!route) {
        qWarning("TzRouter: no route named %s", qPrintable(name));
        return;
    }
    // The stack is searched for the route reached after redirects, so pushing a protected route
    // while signed out drops an older sign-in page; error-page entries are never merged.
    const Resolved r = resolve(route->path);
    for (int i = m_stack.size() - 1; i >= 0; --i) {
        if (m_stack[i].route == r.route && m_stack[i].route) {
            dropEntry(m_stack[i]);
            m_stack.removeAt(i);
        }
    }
    m_stack.append(makeEntry(r));
    showTop();
}

void TzRouter::returnToNamed(const QString &name)
{
    qsizetype found = -1;
    // The topmost match is kept as it is, without resolving redirects again.
    for (qsizetype i = m_stack.size() - 1; i >= 0 && found < 0; --i)
        if (m_stack[i].route && m_stack[i].route->name == name)
            found = i;
    if (found < 0) {
        pushNamed(name);
        return;
    }
    while (m_stack.size() > found + 1)
        dropEntry(m_stack.takeLast());
    showTop();
}

// The bottom page is never popped; safePop turns that case into a go to "/".
bool TzRouter::canPop() const { return m_stack.size() > 1; }

void TzRouter::pop()
{
    if (!canPop())
        return;
    dropEntry(m_stack.takeLast());
    showTop();
}

QString TzRouter::currentLocation() const { return m_stack.isEmpty() ? QString() : m_stack.last().location; }

QString TzRouter::currentRouteName() const
{
    return m_stack.isEmpty() || !m_stack.last().route ? QString() : m_stack.last().route->name;
}

QStringList TzRouter::stackLocations() const
{
    QStringList out;
    for (const auto &e : m_stack)
        out << e.location;
    return out;
}

int TzRouter::stackDepth() const { return int(m_stack.size()); }

QWidget *TzRouter::currentPage() const
{
    // While the splash covers the top, the page behind it has not been built yet.
    if (m_stack.isEmpty() || m_stack.last().host->contentKey() == kSplashKey)
        return nullptr;
    return m_stack.last().host->content();
}

bool TzRouter::isShowingSplash() const
{
    return !m_stack.isEmpty() && m_stack.last().host->contentKey() == kSplashKey;
}

void TzRouter::scheduleRefresh()
{
    // A screen that announced a sign-in checks for a saved location right after the
    // sign-in returns; resolving on the next turn of the event loop lets it see the
    // location before the redirect restores (and clears) it.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, &TzRouter::refresh);
}

void TzRouter::refresh()
{
    m_refreshPending = false;
    if (m_stack.isEmpty())
        return;
    const QString top = m_stack.last().location;
    const Resolved r = resolve(top);
    // A redirect or a different route at the top replaces the whole stack through go.
    if (r.location != top || r.route != m_stack.last().route) {
        go(r.location);
        return;
    }
    // Pages further down that need a signed-in user may not outlive a sign-out.
    for (int i = m_stack.size() - 2; i >= 0; --i) {
        if (m_stack[i].route && m_stack[i].route->requireAuth && !m_notifier.loggedIn()) {
            dropEntry(m_stack[i]);
            m_stack.removeAt(i);
        }
    }
    // Swaps the splash for the real page once start-up settles, and rebuilds pages whose content
    // key changed.
    for (auto &e : m_stack)
        refreshPage(e);
    showTop();
}
