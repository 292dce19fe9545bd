#pragma once

#include "auth/base_auth_user.h"

#include <memory>

// A user value for tests of the router and the state, without a backend.
class TestAuthUser final : public BaseAuthUser
{
public:
    TestAuthUser(std::optional<QString> uid, std::optional<QString> email = {}) : m_info{std::move(uid), std::move(email)} {}
    bool loggedIn() const override { return m_info.uid.has_value(); }
    AuthUserInfo authUserInfo() const override { return m_info; }

private:
    AuthUserInfo m_info;
};

inline BaseAuthUserPtr signedInTestUser(const QString &uid)
{
    return std::make_shared<TestAuthUser>(uid, uid + QStringLiteral("@example.test"));
}
inline BaseAuthUserPtr signedOutTestUser() { return std::make_shared<TestAuthUser>(std::nullopt); }
