#include "reset_password_page/reset_password_page_model.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/flow/email_pattern.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"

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

QCoro::Task<ResetRequestEnd> runSendResetLink(QPointer<ResetPasswordPageWidget> page)
{
    if (!page)
        co_return ResetRequestEnd::Gone;
    ResetPasswordPageModel *model = page->model();
    if (!model->formKey || !model->formKey->validate())
        co_return ResetRequestEnd::Invalid;
    // As typed: the pattern already refuses surrounding blanks.
    const QString email = fieldText(model->emailField ? model->emailField->lineEdit() : nullptr);
    const auto sent = co_await authManager().resetPassword(email);
    if (!sent)
        co_return ResetRequestEnd::Failed;
    co_return *sent ? ResetRequestEnd::Sent : ResetRequestEnd::Refused;
}
