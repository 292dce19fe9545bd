/*
 * Wraps the Supabase auth client behind the e-mail sign-in, sign-up, password reset and sign-out
 * calls the screens use. Each call returns a supabase::Result: an error the auth service reports
 * is shown as a snack bar and turned into an ordinary answer (a null user, Refused, false), while
 * any other error is returned for the caller to handle. On a successful sign-in or sign-up, adopt
 * wraps the backend user, makes it the current user and tells AppStateNotifier.
 */
#include "auth/supabase_auth/supabase_auth_manager.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace {
constexpr int kAuthSnackBarMs = 4000;

supabase::AuthClient &auth() { return *SupaTessaro::client().auth(); }

void showAuthError(const supabase::Error &error, bool allowAlreadyRegistered)
{
    // Hides the current snack bar first, so the auth error replaces whatever was showing rather
    // than waiting behind it.
    hideCurrentSnackBar();
    showSnackBar(authErrorText(error.message, allowAlreadyRegistered), kAuthSnackBarMs);
}

BaseAuthUserPtr adopt(const supabase::User &backendUser)
{
    auto user = std::make_shared<const VorluneSupabaseUser>(backendUser);
    setCurrentUser(user);
    AppStateNotifier::instance().update(user);
    return user;
}
} // namespace

QString authErrorText(const QString &serviceMessage, bool allowAlreadyRegistered)
{
    // Only sign-in and sign-up pass true: the service's "User already registered" message then
    // gets its own localised text; any other message is put in place of [error] in the general
    // text.
    if (allowAlreadyRegistered && serviceMessage.contains(QStringLiteral("User already registered")))
        return tzText(QStringLiteral("jahgwaot"));
    return tzText(QStringLiteral("zk5ayr01")).replace(QStringLiteral("[error]"), serviceMessage);
}

SupabaseAuthManager &authManager()
{
    static SupabaseAuthManager manager;
    return manager;
}

QCoro::Task<supabase::Result<std::optional<supabase::User>>> emailSignInFunc(QString email, QString password)
{
    auto r = co_await auth().signInWithPassword(email, password);
    if (!r)
        co_return r.error();
    co_return std::optional<supabase::User>(r->user);
}

QCoro::Task<supabase::Result<std::optional<supabase::User>>> emailCreateAccountFunc(QString email, QString password)
{
    auto r = co_await auth().signUp(email, password);
    if (!r)
        co_return r.error();
    // A sign-up counts as signed in only when the backend returned a session and the user has a
    // last sign-in time; otherwise the empty user means the account awaits confirmation.
    if (r->user.lastSignInAt().has_value() && r->session)
        co_return std::optional<supabase::User>(r->user);
    co_return std::optional<supabase::User>();
}

QCoro::Task<supabase::Result<BaseAuthUserPtr>> SupabaseAuthManager::signInWithEmail(QString email, QString password)
{
    auto r = co_await emailSignInFunc(email, password);
    if (!r) {
        if (!r.error().isAuthError())
            co_return r.error();
        showAuthError(r.error(), true);
        co_return BaseAuthUserPtr();
    }
    // A successful call without a user gives a null pointer, the same answer as an auth error.
    if (!*r)
        co_return BaseAuthUserPtr();
    co_return adopt(**r);
}

QCoro::Task<supabase::Result<CreateAccountResult>> SupabaseAuthManager::createAccountWithEmail(QString email,
                                                                                             QString password)
{
    auto r = co_await emailCreateAccountFunc(email, password);
    if (!r) {
        if (!r.error().isAuthError())
            co_return r.error();
        showAuthError(r.error(), true);
        co_return CreateAccountResult{CreateAccountOutcome::Refused, {}};
    }
    if (!*r)
        co_return CreateAccountResult{CreateAccountOutcome::AwaitingConfirmation, {}};
    co_return CreateAccountResult{CreateAccountOutcome::SignedIn, adopt(**r)};
}

QCoro::Task<supabase::Result<bool>> SupabaseAuthManager::resetPassword(QString email)
{
    auto r = co_await auth().resetPasswordForEmail(email);
    if (!r) {
        if (!r.error().isAuthError())
            co_return r.error();
        showAuthError(r.error(), false);
        co_return false;
    }
    // Not hiding what is shown: this one waits its turn.
    showSnackBar(tzText(QStringLiteral("je4e9gla")));
    co_return true;
}

QCoro::Task<supabase::Result<void>> SupabaseAuthManager::signOut()
{
    // This client's session only: the account stays signed in elsewhere.
    auto r = co_await auth().signOut(supabase::AuthClient::SignOutScope::Local);
    // Only a network error falls back to forgetting the session locally; any other failure is
    // returned as it is.
    if (!r && r.error().kind == supabase::ErrorKind::Network) {
        // Signing out must not need the server: forget the session here.
        co_await auth().forgetSession();
        co_return supabase::Result<void>();
    }
    co_return r;
}
