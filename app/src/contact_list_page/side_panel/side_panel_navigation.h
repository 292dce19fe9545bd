#pragma once

#include <QString>

#include <functional>

// Every route the side panel and the book-password prompt open goes through here,
// so tests can see where a pick leads without a router.
void sidePanelPush(const QString &routeName);

using SidePanelPusher = std::function<void(const QString &routeName)>;
// Replaces the router's push (an empty function restores it).
void setSidePanelPusherForTesting(SidePanelPusher pusher);
