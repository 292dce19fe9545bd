/*
 * Sends push, pop and return through function slots kept in function-local statics. A test
 * override is tried before the installed router, and while the hold counter is above zero each
 * call does nothing.
 */
#include "components/flow/screen_navigation.h"

namespace {
ScreenNavigator &navigator()
{
    static ScreenNavigator n;
    return n;
}

ScreenPusher &pusher()
{
    static ScreenPusher p;
    return p;
}

ScreenPopper &popper()
{
    static ScreenPopper p;
    return p;
}

ScreenPusher &returner()
{
    static ScreenPusher r;
    return r;
}
// A count rather than a flag, so nested withoutNavigation calls stay held until the outermost one
// has returned.
int &held()
{
    static int h = 0;
    return h;
}
}  // namespace

void withoutNavigation(const std::function<void()> &tell)
{
    // Released however `tell` ends, a throw included.
    struct Hold
    {
        Hold() { ++held(); }
        ~Hold() { --held(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    } hold;
    tell();
}

void pushScreen(const QString &routeName)
{
    if (held() > 0)
        return;
    if (pusher())
        pusher()(routeName);
    else if (navigator().push)
        navigator().push(routeName);
}

void popScreen()
{
    if (held() > 0)
        return;
    if (popper())
        popper()();
    else if (navigator().pop)
        navigator().pop();
}

void returnToScreen(const QString &routeName)
{
    if (held() > 0)
        return;
    // A test returner comes first, then a test pusher takes the return as a plain push, and only
    // then the router's returnTo.
    if (returner())
        returner()(routeName);
    else if (pusher())
        pusher()(routeName);
    else if (navigator().returnTo)
        navigator().returnTo(routeName);
}

void setScreenNavigator(ScreenNavigator n) { navigator() = std::move(n); }

void setScreenPusherForTesting(ScreenPusher p) { pusher() = std::move(p); }
void setScreenPopperForTesting(ScreenPopper p) { popper() = std::move(p); }
void setScreenReturnerForTesting(ScreenPusher r) { returner() = std::move(r); }
