/*
 * Builds the account screen's link addresses from the build settings and runs its sign-out.
 * runSignOut wraps the backend call between prepareAuthEvent and, on failure, cancelAuthEvent; on
 * success it clears the saved redirect location. It reports through a SignOutResult, which
 * tellSignOutEnd turns into an error message or a move to the sign-in screen.
 */
#include "account_page/account_page_model.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/build_settings.h"
#include "components/flow/backend_errors.h"
#include "tessaro/nav/nav.h"

QString websiteAddress() { return BuildSettings::get().websiteUrl; }
QString supportMailAddress() { return QStringLiteral("mailto:") + BuildSettings::get().supportEmail; }
QString privacyPolicyAddress() { return websiteAddress() + QStringLiteral("/privacy-policy"); }
QString termsAddress() { return websiteAddress() + QStringLiteral("/terms-and-conditions"); }

// When the page is gone by the time the call ends, end stays Gone and error stays empty, so
// tellSignOutEnd shows nothing and navigates nowhere.
QCoro::Task<SignOutResult> runSignOut(PageGuard page)
{
    SignOutResult result;
    prepareAuthEvent();
    auto signingOut = authManager().signOut();
    const auto out = co_await std::move(signingOut);
    if (!out) {
        cancelAuthEvent();
        if (!page.gone()) {
            result.end = SignOutEnd::Failed;
            result.error = out.error();
        }
        co_return result;
    }
    clearRedirectLocation();
    if (!page.gone())
        result.end = SignOutEnd::SignedOut;
    co_return result;
}

void tellSignOutEnd(const SignOutResult &result)
{
    if (result.error)
        showBackendError(*result.error, BackendOperation::Write);
    if (result.end == SignOutEnd::SignedOut)
        goNamedAuth(QStringLiteral("loginPage"), true);
}
