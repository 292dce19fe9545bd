#pragma once

#include "auth/base_auth_user.h"

#include <supabase/session.h>

#include <optional>

// The signed-in user over the backend's user record; no record means nobody is
// signed in.
class VorluneSupabaseUser final : public BaseAuthUser
{
public:
    explicit VorluneSupabaseUser(std::optional<supabase::User> user = std::nullopt);

    const std::optional<supabase::User> &user() const { return m_user; }
    bool loggedIn() const override { return m_user.has_value(); }
    AuthUserInfo authUserInfo() const override;

private:
    std::optional<supabase::User> m_user;
};

// The current user of the run: absent until the first signed-in-user event, then
// replaced by every event and by each successful sign-in or account creation.
BaseAuthUserPtr currentUser();
void setCurrentUser(BaseAuthUserPtr user);

// "" when nobody is signed in.
QString currentUserUid();
QString currentUserEmail();
bool loggedIn();
