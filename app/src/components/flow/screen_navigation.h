#pragma once

#include <QString>

#include <functional>

// Every route a screen or a shared component pushes, and every step back, goes
// through here, so tests can see where a screen leads without a router.
void pushScreen(const QString &routeName);
// Goes back one page (safePop: to "/" when there is none below).
void popScreen();
// Goes back to the page of the route below, as it was left (closing the pages
// above it); a new page of the route is pushed when there is none.
void returnToScreen(const QString &routeName);

// Runs `tell` with the three calls above held: the end of a save whose screen
// has gone is told over the window, but it leads nowhere (the user has gone on
// to another screen).
void withoutNavigation(const std::function<void()> &tell);

using ScreenPusher = std::function<void(const QString &routeName)>;
using ScreenPopper = std::function<void()>;

// What the three calls above do: the router installs itself while it exists
// (the shared half knows no router); with none installed they do nothing.
struct ScreenNavigator
{
    ScreenPusher push;
    ScreenPopper pop;
    ScreenPusher returnTo;
};
void setScreenNavigator(ScreenNavigator navigator);

// Replace the router's push, pop and return (an empty function restores the
// router's). Without a returner of its own, a test's pusher takes the returns.
void setScreenPusherForTesting(ScreenPusher pusher);
void setScreenPopperForTesting(ScreenPopper popper);
void setScreenReturnerForTesting(ScreenPusher returner);
