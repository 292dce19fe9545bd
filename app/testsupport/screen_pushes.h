#pragma once

// Records the routes the screens push, their steps back (popScreen, the app
// bar's back arrow) and the routes they return to (returnToScreen;
// components/screen_navigation.h) instead of handing them to a router, for as
// long as it lives:
//
//   ScreenPushes m_pushed;                 // a member of the test object
//   void init() { m_pushed.clear(); }
//   ...
//   QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});

#include "components/flow/screen_navigation.h"

#include <QStringList>

namespace testsupport {

class ScreenPushes
{
public:
    ScreenPushes()
    {
        setScreenPusherForTesting([this](const QString &route) { m_routes << route; });
        setScreenPopperForTesting([this] { ++m_pops; });
        setScreenReturnerForTesting([this](const QString &route) { m_returns << route; });
    }
    ~ScreenPushes()
    {
        setScreenPusherForTesting({});
        setScreenPopperForTesting({});
        setScreenReturnerForTesting({});
    }
    ScreenPushes(const ScreenPushes &) = delete;
    ScreenPushes &operator=(const ScreenPushes &) = delete;

    const QStringList &routes() const { return m_routes; }
    int pops() const { return m_pops; }
    const QStringList &returns() const { return m_returns; }
    void clear()
    {
        m_routes.clear();
        m_returns.clear();
        m_pops = 0;
    }

private:
    QStringList m_routes;
    QStringList m_returns;
    int m_pops = 0;
};

}  // namespace testsupport
