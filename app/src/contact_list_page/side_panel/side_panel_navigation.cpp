/*
 * Sends every side panel route through a replaceable function kept in a function-local static.
 * While that function is empty, sidePanelPush falls back to the router's pushNamed.
 */
#include "contact_list_page/side_panel/side_panel_navigation.h"

#include "tessaro/nav/nav.h"

namespace {
SidePanelPusher &pusher()
{
    static SidePanelPusher p;
    return p;
}
}  // namespace

void sidePanelPush(const QString &routeName)
{
    if (pusher())
        pusher()(routeName);
    else
        pushNamed(routeName);
}

void setSidePanelPusherForTesting(SidePanelPusher p) { pusher() = std::move(p); }
