/*
 * Keeps the run's current user in one function-local static, and wraps an optional backend user
 * record; the free helpers read that static and give empty text or false when nothing is set.
 */
#include "auth/supabase_auth/supabase_user.h"

namespace {
BaseAuthUserPtr &current()
{
    static BaseAuthUserPtr user;
    return user;
}
} // namespace

VorluneSupabaseUser::VorluneSupabaseUser(std::optional<supabase::User> user) : m_user(std::move(user)) {}

AuthUserInfo VorluneSupabaseUser::authUserInfo() const
{
    // Without a record the user info is default-constructed.
    if (!m_user)
        return {};
    return {m_user->id(), m_user->email()};
}

BaseAuthUserPtr currentUser() { return current(); }
void setCurrentUser(BaseAuthUserPtr user) { current() = std::move(user); }

QString currentUserUid() { return current() ? current()->uid().value_or(QString()) : QString(); }
QString currentUserEmail() { return current() ? current()->email().value_or(QString()) : QString(); }
bool loggedIn() { return current() && current()->loggedIn(); }
