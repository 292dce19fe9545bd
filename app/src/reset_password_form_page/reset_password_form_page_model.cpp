/*
 * Holds the validation, outcome and message logic for the new-password screen. The model installs
 * two validators that both apply passwordRule (empty first, then shorter than six characters),
 * each with its own text keys. runSetNewPassword turns a draft into a NewPasswordResult and checks
 * the page guard both before and after awaiting the update. tellNewPasswordEnd maps that result to
 * navigation and snack bars, and passwordChangeFailedText picks the wording from the classified
 * backend error.
 */
#include "reset_password_form_page/reset_password_form_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "custom_code/actions/update_supabase_password.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace {

// Empty is checked first: "" gives the empty-text key, "abc" gives the short key, and "abcdef"
// (six characters) passes with nullopt.
std::optional<QString> passwordRule(const QString &text, const char *emptyKey, const char *shortKey)
{
    if (text.isEmpty())
        return tzText(QString::fromLatin1(emptyKey));
    if (text.size() < 6)
        return tzText(QString::fromLatin1(shortKey));
    return std::nullopt;
}
} // namespace

void ResetPasswordFormPageModel::initState(QWidget *)
{
    // Both fields start obscured, whatever defaults the header gives.
    passwordVisibility = false;
    passwordTextControllerValidator = [](QWidget *, const QString &t) { return validatePassword(t); };
    passwordConfirmVisibility = false;
    passwordConfirmTextControllerValidator = [](QWidget *, const QString &t) { return validatePasswordConfirm(t); };
}

void ResetPasswordFormPageModel::dispose()
{
    // Only the pointers are cleared; the fields belong to the page's widget tree.
    passwordField.clear();
    passwordConfirmField.clear();
}

std::optional<QString> ResetPasswordFormPageModel::validatePassword(const QString &text)
{
    return passwordRule(text, "g35chrrx", "clq00j3w");
}

std::optional<QString> ResetPasswordFormPageModel::validatePasswordConfirm(const QString &text)
{
    return passwordRule(text, "vujm5l5w", "jol2mjy4");
}

QString passwordChangedText()
{
    return tzVariableText(QStringLiteral("Password has been changed"), QStringLiteral("Hasło zostało zmienione"));
}

QString passwordNotChangedText()
{
    return tzVariableText(QStringLiteral("An error occurred while changing the password"),
                          QStringLiteral("Wystąpił błąd podczas zmiany hasła"));
}

QString passwordsDifferText()
{
    return tzVariableText(QStringLiteral("Passwords entered are different"), QStringLiteral("Podane hasła się różnią"));
}

QString passwordChangeFailedText(const supabase::Error &error)
{
    const BackendFailure failure = classifyBackendError(error);
    if (failure == BackendFailure::OutcomeUnknown)
        return tzVariableText(QStringLiteral("No answer came from the server. The password may have been changed."),
                              QStringLiteral("Serwer nie odpowiedział. Hasło mogło zostać zmienione."));
    // The service's reason for a refusal (a weak password, no session) is its
    // own English text: failureWithLead puts it in the log only.
    const QString told = failureWithLead(passwordNotChangedText(), error, BackendOperation::Write);
    // In English, no connection reads "An error occurred while changing the password. No
    // connection to the server. Try again.", while a refusal gives the lead sentence alone.
    return failure == BackendFailure::NoConnection ? told : passwordNotChangedText();
}

QCoro::Task<NewPasswordResult> runSetNewPassword(PageGuard page, NewPasswordDraft draft)
{
    NewPasswordResult result;
    // A page that is already closed ends as Gone, the default, and nothing is sent.
    if (page.gone())
        co_return result;
    if (!draft.formValid) {
        result.end = NewPasswordEnd::Invalid;
        co_return result;
    }
    // The comparison is exact and case-sensitive, so "newpass1" against "Newpass1" ends as Differ.
    if (draft.password != draft.passwordConfirm) {
        result.end = NewPasswordEnd::Differ;
        co_return result;
    }
    auto changing = updateSupabasePassword(draft.password);
    const auto changed = co_await std::move(changing);
    // If the page closed while waiting, the result is Gone, so nothing is shown even if the change
    // went through.
    if (page.gone())
        co_return result;
    if (!changed) {
        result.end = NewPasswordEnd::Failed;
        result.error = changed.error();
        co_return result;
    }
    result.passwordChanged = *changed;
    result.end = *changed ? NewPasswordEnd::Changed : NewPasswordEnd::NotChanged;
    co_return result;
}

// Invalid and Gone tell nothing, and neither does a Failed result without an error; the form's own
// messages already cover Invalid.
void tellNewPasswordEnd(const NewPasswordResult &result)
{
    if (result.end == NewPasswordEnd::Changed) {
        pushScreen(QStringLiteral("loginPage"));
        showSuccessSnackBar(passwordChangedText());
    } else if (result.end == NewPasswordEnd::NotChanged) {
        showErrorSnackBar(passwordNotChangedText());
    } else if (result.end == NewPasswordEnd::Differ) {
        showErrorSnackBar(passwordsDifferText());
    } else if (result.end == NewPasswordEnd::Failed && result.error) {
        showErrorSnackBar(passwordChangeFailedText(*result.error));
    }
}
