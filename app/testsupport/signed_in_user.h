#pragma once

#include <QString>

// A fresh account on the local backend, signed in through the application's own
// authentication manager, for tests of screens that need a signed-in user.
struct TestAccount
{
    QString email;
    QString password;
    QString uid;
};

// Initialises the backend client once per process against SUPABASE_URL and
// SUPABASE_ANON_KEY (a session store in memory). false when those are unset: the
// test should QSKIP.
bool startTestBackend();

// "t-<random>@example.test"
QString randomTestEmail();

// Signs up a new random account and signs it in; the current user, currentUserUid()
// and the AppStateNotifier then name it. Fails the calling test (QFAIL-style, returns
// an empty account) when the backend refuses.
TestAccount signUpAndSignIn();

// Signs the current user out.
void signOutTestUser();
