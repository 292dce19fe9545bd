/*
 * Free navigation helpers for screens: each reaches the router through TzRouter::instance() and
 * does nothing when there is none, while the sign-in helpers flip the notifier's flags around a
 * change of user.
 */
#include "tessaro/nav/nav.h"

#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/tz_router.h"

void prepareAuthEvent()
{
    auto &n = AppStateNotifier::instance();
    // With a saved location, notification stays on so the router refreshes and restores it.
    if (!n.redirectLocation)
        n.notifyOnAuthChange = false;
}

void cancelAuthEvent() { AppStateNotifier::instance().notifyOnAuthChange = true; }

void clearRedirectLocation() { AppStateNotifier::instance().redirectLocation.reset(); }

bool shouldRedirect() { return AppStateNotifier::instance().redirectLocation.has_value(); }

void goNamedAuth(const QString &name, bool mounted)
{
    // A saved location wins: the router's redirect goes there instead.
    if (!mounted || shouldRedirect())
        return;
    goNamed(name);
}

void safePop()
{
    auto *router = TzRouter::instance();
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

void pushNamed(const QString &name)
{
    if (auto *router = TzRouter::instance())
        router->pushNamed(name);
}

void returnToNamed(const QString &name)
{
    if (auto *router = TzRouter::instance())
        router->returnToNamed(name);
}

void goNamed(const QString &name)
{
    if (auto *router = TzRouter::instance())
        router->goNamed(name);
}
