#pragma once

#include <QString>

#include <functional>

// Every route a screen or a shared component pushes, and every step back, goes
// through here, so tests can see where a screen leads without a router.
void pushScreen(const QString &routeName);
// Goes back one page (safePop: to "/" when there is none below).
void popScreen();

using ScreenPusher = std::function<void(const QString &routeName)>;
using ScreenPopper = std::function<void()>;
// Replace the router's push and pop (an empty function restores the router's).
void setScreenPusherForTesting(ScreenPusher pusher);
void setScreenPopperForTesting(ScreenPopper popper);
