/*
 * Keeps one notifier per process, created on first use, and feeds it sign-in events: update swaps
 * the user, decides whether the router hears of it, and clears the shared application state when a
 * different account signs in.
 */
#include "tessaro/nav/app_state_notifier.h"

#include "app_state.h"

#include <memory>

namespace {
// A function-local holder lets resetForTesting drop the instance so the next instance() builds a
// fresh one.
std::unique_ptr<AppStateNotifier> &holder()
{
    static std::unique_ptr<AppStateNotifier> instance;
    return instance;
}
} // namespace

AppStateNotifier &AppStateNotifier::instance()
{
    auto &h = holder();
    if (!h)
        h.reset(new AppStateNotifier());
    return *h;
}

void AppStateNotifier::resetForTesting() { holder().reset(); }

void AppStateNotifier::setRedirectLocationIfUnset(const QString &location)
{
    if (!redirectLocation)
        redirectLocation = location;
}

void AppStateNotifier::stopShowingSplashImage()
{
    showSplashImage = false;
    Q_EMIT changed();
}

void AppStateNotifier::update(BaseAuthUserPtr newUser)
{
    const auto oldUid = user ? user->uid() : std::nullopt;
    const auto newUid = newUser ? newUser->uid() : std::nullopt;
    // Only two present, equal uids count as the same user; a first user or a missing uid on either
    // side is a change.
    const bool userChanged = !user || !oldUid || !newUid || *oldUid != *newUid;
    forgetPreviousUsersState(newUser);
    user = std::move(newUser);
    if (notifyOnAuthChange && userChanged)
        Q_EMIT changed();
    // The silence asked for by prepareAuthEvent covers this one update only.
    notifyOnAuthChange = true;
}

void AppStateNotifier::forgetPreviousUsersState(const BaseAuthUserPtr &newUser)
{
    // The application state is shared by everyone who signs in during one run;
    // what the previous account unlocked or selected must not carry over.
    if (!newUser || !newUser->loggedIn() || !newUser->uid())
        return;
    // A first sign-in only records the uid; a sign-out leaves it, so the same account signing back
    // in keeps its state.
    if (m_lastSignedInUid && *m_lastSignedInUid != *newUser->uid())
        TzAppState::instance().clearUserScopedState();
    m_lastSignedInUid = newUser->uid();
}
