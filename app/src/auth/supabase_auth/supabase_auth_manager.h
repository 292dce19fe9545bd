#pragma once

#include "auth/auth_manager.h"
#include "auth/base_auth_user.h"

#include <supabase/auth_client.h>
#include <supabase/result.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// What an account creation came to. The create-account screen needs all three
// apart: only a refusal has already been reported (in a snack bar).
enum class CreateAccountOutcome {
    SignedIn,                // the service signed the new account in at once
    AwaitingConfirmation,    // the service waits for the e-mail address to be confirmed
    Refused,                 // the service refused; the reason is shown
};

struct CreateAccountResult
{
    CreateAccountOutcome outcome = CreateAccountOutcome::Refused;
    BaseAuthUserPtr user;  // set for SignedIn only
};

// Sign-in, account creation, the reset e-mail and sign-out. Refusals of the
// authentication service are shown as snack bars ("Error: …", or the text for an
// address already registered) and come back as a value; every other failure (no
// answer, an unexpected one) comes back as the Result's error for the screen.
class SupabaseAuthManager final : public AuthManager, public EmailSignInManager
{
public:
    // The signed-in user, or nullptr when refused.
    QCoro::Task<supabase::Result<BaseAuthUserPtr>> signInWithEmail(QString email, QString password);
    QCoro::Task<supabase::Result<CreateAccountResult>> createAccountWithEmail(QString email, QString password);
    // true when the e-mail was requested (the success snack bar is shown), false when
    // refused (the reason is shown).
    QCoro::Task<supabase::Result<bool>> resetPassword(QString email);
    // Ends this client's session (on the service and here); the account's other
    // sessions stay. Without an answer from the service the session is forgotten
    // here all the same. Other refusals are returned, the session kept.
    QCoro::Task<supabase::Result<void>> signOut();
};

// The manager of the run.
SupabaseAuthManager &authManager();

// The backend steps behind the manager, on the client held by SupaTessaro.
QCoro::Task<supabase::Result<std::optional<supabase::User>>> emailSignInFunc(QString email, QString password);
// The new user only when the service signed it in at once (it reports a last
// sign-in time); no user while it waits for the address to be confirmed.
QCoro::Task<supabase::Result<std::optional<supabase::User>>> emailCreateAccountFunc(QString email, QString password);

// The snack-bar text for a refusal of the authentication service.
QString authErrorText(const QString &serviceMessage, bool allowAlreadyRegistered);
