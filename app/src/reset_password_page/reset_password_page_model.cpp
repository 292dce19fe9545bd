#include "reset_password_page/reset_password_page_model.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/flow/email_pattern.h"
#include "tessaro/localization/tz_localizations.h"

void ResetPasswordPageModel::initState(QWidget *)
{
    emailTextControllerValidator = [](QWidget *, const QString &t) { return validateEmail(t); };
}

void ResetPasswordPageModel::dispose() { emailField.clear(); }

std::optional<QString> ResetPasswordPageModel::validateEmail(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("f2eptj95"));
    if (!isEmailAddress(text))
        return tzText(QStringLiteral("r662jdra"));
    return std::nullopt;
}

QCoro::Task<ResetRequestEnd> runSendResetLink(PageGuard page, ResetRequestDraft draft)
{
    if (page.gone())
        co_return ResetRequestEnd::Gone;
    if (!draft.formValid)
        co_return ResetRequestEnd::Invalid;
    auto sending = authManager().resetPassword(draft.email);
    const auto sent = co_await std::move(sending);
    if (page.gone())
        co_return ResetRequestEnd::Gone;
    if (!sent)
        co_return ResetRequestEnd::Failed;
    co_return *sent ? ResetRequestEnd::Sent : ResetRequestEnd::Refused;
}
