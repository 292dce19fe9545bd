#pragma once

// The kinds of sign-in the application offers; e-mail and password is the only one.
class AuthManager
{
public:
    virtual ~AuthManager() = default;
};

class EmailSignInManager
{
public:
    virtual ~EmailSignInManager() = default;
};
