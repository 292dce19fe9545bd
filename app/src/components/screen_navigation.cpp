/*
 * Each navigation call goes to a test replacement when one is set and to the router otherwise; the
 * replacements live in function-local statics that are created on first use.
 */
#include "components/screen_navigation.h"

#include "tessaro/nav/nav.h"

namespace {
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
}  // namespace

void pushScreen(const QString &routeName)
{
    if (pusher())
        pusher()(routeName);
    else
        pushNamed(routeName);
}

void popScreen()
{
    if (popper())
        popper()();
    else
        safePop();
}

void returnToScreen(const QString &routeName)
{
    // When only a pusher is set, a return is passed to it, so a test that replaces push alone
    // still sees the return as a push.
    if (returner())
        returner()(routeName);
    else if (pusher())
        pusher()(routeName);
    else
        returnToNamed(routeName);
}

void setScreenPusherForTesting(ScreenPusher p) { pusher() = std::move(p); }
void setScreenPopperForTesting(ScreenPopper p) { popper() = std::move(p); }
void setScreenReturnerForTesting(ScreenPusher r) { returner() = std::move(r); }
