/*
 * Backs the password-reset request screen: the e-mail check its field uses, the coroutine behind
 * "Send link" and the error snack bar for a request that failed. runSendResetLink takes a
 * ResetRequestDraft gathered by the screen and turns the authentication manager's answer into a
 * ResetRequestResult. tellResetRequestEnd then reads only that result, so the two run in this
 * order and share no other state.
 */
#include "reset_password_page/reset_password_page_model.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

void ResetPasswordPageModel::initState(QWidget *)
{
    // The lambda ignores its widget argument and only forwards the text, so the screen's check and
    // validateEmail can never disagree.
    emailTextControllerValidator = [](QWidget *, const QString &t) { return validateEmail(t); };
}

void ResetPasswordPageModel::dispose() { emailField.clear(); }

std::optional<QString> ResetPasswordPageModel::validateEmail(const QString &text)
{
    // The empty case is tested first, so an empty field gets the required-field message and never
    // the invalid-address one.
    if (text.isEmpty())
        return tzText(QStringLiteral("f2eptj95"));
    if (!isEmailAddress(text))
        return tzText(QStringLiteral("r662jdra"));
    return std::nullopt;
}

QString resetLinkNotSentText()
{
    return tzVariableText(QStringLiteral("The password reset email was not sent"),
                          QStringLiteral("E-mail z resetem hasła nie został wysłany"));
}

QCoro::Task<ResetRequestResult> runSendResetLink(PageGuard page, ResetRequestDraft draft)
{
    ResetRequestResult result;
    // A page already gone leaves the default end, Gone, and nothing is sent.
    if (page.gone())
        co_return result;
    if (!draft.formValid) {
        result.end = ResetRequestEnd::Invalid;
        co_return result;
    }
    // The request starts before the await; whatever it answers, a page that closed meanwhile gets
    // Gone, even when the e-mail went out.
    auto sending = authManager().resetPassword(draft.email);
    const auto sent = co_await std::move(sending);
    if (page.gone())
        co_return result;
    if (!sent) {
        result.end = ResetRequestEnd::Failed;
        result.error = sent.error();
        co_return result;
    }
    // A value of true means the service sent the e-mail and false means it refused; only an error
    // result gets this far as Failed.
    result.end = *sent ? ResetRequestEnd::Sent : ResetRequestEnd::Refused;
    co_return result;
}

void tellResetRequestEnd(const ResetRequestResult &result)
{
    // A Failed result without an error tells nothing, like every other end.
    if (result.end != ResetRequestEnd::Failed || !result.error)
        return;
    if (classifyBackendError(*result.error) == BackendFailure::OutcomeUnknown) {
        showErrorSnackBar(tzVariableText(QStringLiteral("No answer came from the server. The email may have been sent."),
                                         QStringLiteral("Serwer nie odpowiedział. E-mail mógł zostać wysłany.")));
        return;
    }
    // The lead is our own sentence. As the test shows, a decode error adds only a period to it, so
    // the server's text is never shown.
    showErrorSnackBar(failureWithLead(resetLinkNotSentText(), *result.error, BackendOperation::Write));
}
