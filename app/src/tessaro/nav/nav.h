#pragma once

#include <QString>

#include <functional>
#include <memory>

class AppStateNotifier;
class QWidget;
class TzRouter;

// The router of the application with its table of routes, start location "/", and an
// error page for unknown locations that shows what the root route shows.
std::unique_ptr<TzRouter> createRouter(AppStateNotifier &notifier);

// Builds the page of a route from its page class name instead of the screen itself,
// so router tests run without the backend the screens query. Empty: the screens.
using TzPageFactory = std::function<QWidget *(const QString &pageClassName)>;
void setPageFactoryForTesting(TzPageFactory factory);

// Before a sign-in, account creation or sign-out: with no saved location the coming
// change of user does not refresh the router, the screen navigates by itself; with
// a saved location the router refreshes and restores it.
void prepareAuthEvent();
// The change prepareAuthEvent() announced did not come (a refused sign-in, an
// account awaiting confirmation, a failed sign-out): the next change of user
// refreshes the router again.
void cancelAuthEvent();
// Forgets the saved location without notifying (after a sign-out).
void clearRedirectLocation();
// True when a location is saved, whoever is signed in.
bool shouldRedirect();

// Goes to the named route unless the screen is gone or a saved location waits.
void goNamedAuth(const QString &name, bool mounted);
// Removes the top page, or goes to "/" when there is none below it.
void safePop();
// Pushes the named route on the application's router (screens' forward navigation).
void pushNamed(const QString &name);
// Back to the page of the named route below, or a new one (TzRouter::returnToNamed).
void returnToNamed(const QString &name);
// Replaces the pages shown with the named route.
void goNamed(const QString &name);
