/*
 * Sets up the backend client and creates, signs in and signs out random test accounts through the
 * application's authentication manager, blocking on each coroutine with QCoro::waitFor.
 */
#include "signed_in_user.h"

#include "backend_env.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"

#include <supabase/session_storage.h>

#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

bool startTestBackend()
{
    const BackendEnv env = BackendEnv::fromEnvironment();
    if (!env.isComplete())
        return false;
    // A client that is already initialised is kept, so a second call does not drop its session.
    if (!SupaTessaro::isInitialized()) {
        SupaTessaro::Config config;
        config.baseUrl = QUrl(env.url);
        config.publicKey = env.anonKey;
        config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        QCoro::waitFor(SupaTessaro::initialize(config));
    }
    return true;
}

QString randomTestEmail()
{
    return QStringLiteral("t-%1@example.test").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

TestAccount signUpAndSignIn()
{
    // The password is "Pw-" followed by 32 random bits in base 36; uid stays empty until the
    // sign-in is confirmed.
    TestAccount a{randomTestEmail(), QStringLiteral("Pw-%1").arg(QRandomGenerator::global()->generate(), 0, 36), {}};
    const auto r = QCoro::waitFor(authManager().createAccountWithEmail(a.email, a.password));
    // A refused sign-up, or one that ends without a session, only warns and returns an empty
    // account, so the caller must check it.
    if (!r || r->outcome != CreateAccountOutcome::SignedIn) {
        qWarning("signUpAndSignIn: the backend did not sign the new account in (%s)",
                 r ? "no session" : qPrintable(r.error().toString()));
        return {};
    }
    a.uid = currentUserUid();
    return a;
}

void signOutTestUser()
{
    const auto r = QCoro::waitFor(authManager().signOut());
    if (!r)
        qWarning("signOutTestUser: %s", qPrintable(r.error().toString()));
}
