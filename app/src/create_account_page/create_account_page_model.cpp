#include "create_account_page/create_account_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "create_account_page/create_account_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

namespace {
constexpr int kMinPasswordLength = 6;

std::optional<QString> passwordRule(const QString &text, const char *emptyKey, const char *shortKey)
{
    if (text.isEmpty())
        return tzText(QString::fromLatin1(emptyKey));
    if (text.size() < kMinPasswordLength) // UTF-16 code units
        return tzText(QString::fromLatin1(shortKey));
    return std::nullopt;
}

QCoro::Task<supabase::Result<QList<UserRow>>> queryUsersByEmail(const QString &email)
{
    return UserTable().queryRows([email](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("email"), QJsonValue(email)); });
}

QCoro::Task<supabase::Result<QList<UserRow>>> querySignedInUser()
{
    const QString uid = currentUserUid();
    return UserTable().queryRows([uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); });
}

// The query is made by a plain function: GCC 12 destroys a lambda's captures
// twice when the lambda is a temporary inside a co_await expression.
QCoro::Task<void> copyConnectionPrefixOfSignedInUser()
{
    const auto rows = co_await querySignedInUser();
    if (rows && !rows->isEmpty())
        TzAppState::instance().setConnectionUrlPrefix(rows->first().connectionUrlPrefix());
}
} // namespace

void CreateAccountPageModel::initState(QWidget *)
{
    emailTextControllerValidator = [](QWidget *, const QString &t) { return validateEmail(t); };
    passwordVisibility = false;
    passwordTextControllerValidator = [](QWidget *, const QString &t) { return validatePassword(t); };
    passwordConfirmVisibility = false;
    passwordConfirmTextControllerValidator = [](QWidget *, const QString &t) { return validatePasswordConfirm(t); };
}

void CreateAccountPageModel::dispose()
{
    emailField.clear();
    passwordField.clear();
    passwordConfirmField.clear();
}

std::optional<QString> CreateAccountPageModel::validateEmail(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("98zfh4bv"));
    if (!isEmailAddress(text))
        return tzText(QStringLiteral("c7p62c53"));
    return std::nullopt;
}

std::optional<QString> CreateAccountPageModel::validatePassword(const QString &text)
{
    return passwordRule(text, "k7qnxh39", "n4d49i87");
}

std::optional<QString> CreateAccountPageModel::validatePasswordConfirm(const QString &text)
{
    return passwordRule(text, "jlswtkdo", "ak06i6h7");
}

QString alreadyRegisteredText()
{
    return tzVariableText(QStringLiteral("Email address is already registered"),
                          QStringLiteral("Adres e-mail jest już zarejestrowany"));
}

QString confirmationSentText()
{
    return tzVariableText(QStringLiteral("Account confirmation email has been sent"),
                          QStringLiteral("E-mail z potwierdzeniem konta został wysłany"));
}

QCoro::Task<CreateAccountEnd> runCreateAccount(QPointer<CreateAccountPageWidget> page)
{
    if (!page)
        co_return CreateAccountEnd::Gone;
    CreateAccountPageModel *model = page->model();
    if (!model->formKey || !model->formKey->validate())
        co_return CreateAccountEnd::Invalid;
    const QString email = fieldText(model->emailField ? model->emailField->lineEdit() : nullptr);
    const QString password = fieldText(model->passwordField ? model->passwordField->lineEdit() : nullptr);
    const QString confirm =
        fieldText(model->passwordConfirmField ? model->passwordConfirmField->lineEdit() : nullptr);

    // The address as typed: the check neither trims nor changes letter case.
    // While signed out the backend refuses to show "user" rows at all; that is the
    // same as finding none, and the service's own check still refuses a duplicate.
    const auto answer = co_await queryUsersByEmail(email);
    if (!answer && answer.error().kind == supabase::ErrorKind::Network) {
        showBackendError(answer.error(), BackendOperation::Read);
        co_return CreateAccountEnd::QueryFailed;
    }
    const QList<UserRow> registered = answer ? *answer : QList<UserRow>{};
    if (page)
        page->model()->registeredUserRows = registered;
    if (!registered.isEmpty()) {
        showErrorSnackBar(alreadyRegisteredText(), 4000);
        safeSetState(page, [] {});
        co_return CreateAccountEnd::AlreadyRegistered;
    }
    // Compared before the sign-in is announced, so a stop here leaves the router's
    // handling of the next change of user as it was.
    if (password != confirm) {
        showSnackBar(tzText(QStringLiteral("xkjx00if")));
        co_return CreateAccountEnd::PasswordsDiffer;
    }

    prepareAuthEvent();
    const auto created = co_await authManager().createAccountWithEmail(email, password);
    if (!created || created->outcome != CreateAccountOutcome::SignedIn)
        cancelAuthEvent();  // nobody was signed in
    if (!created) {
        showBackendError(created.error(), BackendOperation::Write);
        co_return CreateAccountEnd::QueryFailed;
    }
    // No co_await inside a switch: GCC 12 mis-compiles coroutine suspension there.
    const CreateAccountOutcome outcome = created->outcome;
    if (outcome == CreateAccountOutcome::Refused)
        co_return CreateAccountEnd::Refused;
    if (outcome == CreateAccountOutcome::SignedIn) {
        // No e-mail was sent and the new account is signed in already: on to the
        // list, as after a sign-in.
        co_await copyConnectionPrefixOfSignedInUser();
        goNamedAuth(QStringLiteral("contactListPage"), !page.isNull());
        safeSetState(page, [] {});
        co_return CreateAccountEnd::SignedIn;
    }
    showSuccessSnackBar(confirmationSentText());
    goNamedAuth(QStringLiteral("loginPage"), !page.isNull());
    safeSetState(page, [] {});
    co_return CreateAccountEnd::AwaitingConfirmation;
}
