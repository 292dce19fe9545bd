#pragma once

#include <QString>

#include <memory>
#include <optional>

// The id and e-mail address of a user; both absent when nobody is signed in.
struct AuthUserInfo
{
    std::optional<QString> uid;
    std::optional<QString> email;
};

// The signed-in user as the screens see it.
class BaseAuthUser
{
public:
    virtual ~BaseAuthUser() = default;
    virtual bool loggedIn() const = 0;
    virtual AuthUserInfo authUserInfo() const = 0;

    std::optional<QString> uid() const { return authUserInfo().uid; }
    std::optional<QString> email() const { return authUserInfo().email; }
};

using BaseAuthUserPtr = std::shared_ptr<const BaseAuthUser>;
