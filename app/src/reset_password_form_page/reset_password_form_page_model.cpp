#include "reset_password_form_page/reset_password_form_page_model.h"

#include "custom_code/actions/update_supabase_password.h"
#include "reset_password_form_page/reset_password_form_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

namespace {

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
    passwordVisibility = false;
    passwordTextControllerValidator = [](QWidget *, const QString &t) { return validatePassword(t); };
    passwordConfirmVisibility = false;
    passwordConfirmTextControllerValidator = [](QWidget *, const QString &t) { return validatePasswordConfirm(t); };
}

void ResetPasswordFormPageModel::dispose()
{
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

QCoro::Task<NewPasswordEnd> runSetNewPassword(QPointer<ResetPasswordFormPageWidget> page)
{
    if (!page)
        co_return NewPasswordEnd::Gone;
    ResetPasswordFormPageModel *model = page->model();
    if (!model->formKey || !model->formKey->validate())
        co_return NewPasswordEnd::Invalid;
    const QString password = fieldText(model->passwordField ? model->passwordField->lineEdit() : nullptr);
    const QString confirm = fieldText(model->passwordConfirmField ? model->passwordConfirmField->lineEdit() : nullptr);

    NewPasswordEnd end = NewPasswordEnd::Differ;
    if (password == confirm) {
        const auto changed = co_await updateSupabasePassword(password);
        if (!changed)
            co_return NewPasswordEnd::Failed;
        if (page)
            page->model()->passwordChanged = *changed;
        if (*changed) {
            pushNamed(QStringLiteral("loginPage"));
            showSuccessSnackBar(passwordChangedText());
            end = NewPasswordEnd::Changed;
        } else {
            showErrorSnackBar(passwordNotChangedText());
            end = NewPasswordEnd::NotChanged;
        }
    } else {
        showErrorSnackBar(passwordsDifferText());
    }
    safeSetState(page, [] {});
    co_return end;
}
