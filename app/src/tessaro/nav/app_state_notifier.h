#pragma once

#include "auth/base_auth_user.h"

#include <QObject>
#include <QString>

#include <optional>

// The router's change source: the latest signed-in user, the splash flag and the
// location a signed-out user asked for. changed() makes the router resolve its
// current location again.
class AppStateNotifier : public QObject
{
    Q_OBJECT
public:
    static AppStateNotifier &instance();
    // Starts a fresh instance with the starting values (tests only).
    static void resetForTesting();

    // Absent until the first signed-in-user event.
    BaseAuthUserPtr user;
    bool showSplashImage = true;
    std::optional<QString> redirectLocation;
    bool notifyOnAuthChange = true;

    bool loggedIn() const { return user && user->loggedIn(); }
    bool shouldRedirect() const { return loggedIn() && redirectLocation.has_value(); }
    // Keeps the first location asked for; a later one never overwrites it.
    void setRedirectLocationIfUnset(const QString &location);
    void stopShowingSplashImage();
    // Takes a new user. Only a change of user refreshes the router, and not the one
    // change that prepareAuthEvent() announced.
    void update(BaseAuthUserPtr newUser);

Q_SIGNALS:
    void changed();

private:
    AppStateNotifier() = default;
    void forgetPreviousUsersState(const BaseAuthUserPtr &newUser);

    std::optional<QString> m_lastSignedInUid;
};
