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
}  // namespace

void pushScreen(const QString &routeName)
{
    if (pusher())
        pusher()(routeName);
    else if (navigator().push)
        navigator().push(routeName);
}

void popScreen()
{
    if (popper())
        popper()();
    else if (navigator().pop)
        navigator().pop();
}

void returnToScreen(const QString &routeName)
{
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
