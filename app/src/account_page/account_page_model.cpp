#include "account_page/account_page_model.h"

#include "account_page/account_page_widget.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "backend/build_settings.h"
#include "components/flow/backend_errors.h"
#include "tessaro/nav/nav.h"

QString websiteAddress() { return BuildSettings::get().websiteUrl; }
QString supportMailAddress() { return QStringLiteral("mailto:") + BuildSettings::get().supportEmail; }
QString privacyPolicyAddress() { return websiteAddress() + QStringLiteral("/privacy-policy"); }
QString termsAddress() { return websiteAddress() + QStringLiteral("/terms-and-conditions"); }

QCoro::Task<SignOutEnd> runSignOut(QPointer<AccountPageWidget> page)
{
    prepareAuthEvent();
    const auto out = co_await authManager().signOut();
    if (!out) {
        cancelAuthEvent();
        showBackendError(out.error(), BackendOperation::Write);
        co_return SignOutEnd::Failed;
    }
    clearRedirectLocation();
    goNamedAuth(QStringLiteral("loginPage"), !page.isNull());
    co_return SignOutEnd::SignedOut;
}
