/*
 * Holds the create-account screen's validators and runs its create action. runCreateAccount checks
 * the address against the "user" rows, compares the two passwords, then asks the authentication
 * manager to create the account. It brackets that request with prepareAuthEvent and
 * cancelAuthEvent, so a failed creation or one that signs nobody in withdraws the announced change
 * of user. After each await it checks the PageGuard, leaving the result at Gone once the screen
 * has closed; the prefix of an account signed in at once is still copied. tellCreateAccountEnd
 * turns the result into snack bars and a move to the next screen.
 */
#include "create_account_page/create_account_page_model.h"

#include "auth/signed_in_prefix.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace {
// Minimum length shared by both password fields.
constexpr int kMinPasswordLength = 6;

// One rule serves both password fields, which differ only in their message keys. Emptiness is
// tested first, so a blank field gets the required message rather than the too-short one. Example:
// "abc" is 3 code units, under 6, so the short key's text is returned.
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
    // The address is captured by value into the query builder and matched as given.
    return UserTable().queryRows([email](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("email"), QJsonValue(email)); });
}

} // namespace

// Both password fields start obscured, and the static validators become the model's validators,
// which the widget hands to its fields.
void CreateAccountPageModel::initState(QWidget *)
{
    emailTextControllerValidator = [](QWidget *, const QString &t) { return validateEmail(t); };
    passwordVisibility = false;
    passwordTextControllerValidator = [](QWidget *, const QString &t) { return validatePassword(t); };
    passwordConfirmVisibility = false;
    passwordConfirmTextControllerValidator = [](QWidget *, const QString &t) { return validatePasswordConfirm(t); };
}

// Only the pointers are cleared; the fields themselves have the page's frame as parent.
void CreateAccountPageModel::dispose()
{
    emailField.clear();
    passwordField.clear();
    passwordConfirmField.clear();
}

std::optional<QString> CreateAccountPageModel::validateEmail(const QString &text)
{
    // Emptiness is tested before the format, so a blank field shows the required message.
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

// The coroutines here keep the rules of tessaro/widgets/async_action.h.
QCoro::Task<AccountCreation> runCreateAccount(PageGuard page, CreateAccountDraft draft)
{
    AccountCreation result;
    if (page.gone())
        co_return result;
    if (!draft.formValid) {
        result.end = CreateAccountEnd::Invalid;
        co_return result;
    }

    // The address as typed: the check neither trims nor changes letter case.
    // While signed out the backend refuses to show "user" rows at all; that is the
    // same as finding none, and the service's own check still refuses a duplicate.
    auto checking = queryUsersByEmail(draft.email);
    const auto answer = co_await std::move(checking);
    if (page.gone())
        co_return result;
    // Only a network failure stops the run. Any other error counts as an empty answer, since a
    // signed-out query is refused.
    if (!answer && answer.error().kind == supabase::ErrorKind::Network) {
        result.end = CreateAccountEnd::QueryFailed;
        result.error = answer.error();
        co_return result;
    }
    // The rows are kept even when empty, so the screen can tell that the check ran.
    const QList<UserRow> registered = answer ? *answer : QList<UserRow>{};
    result.registeredUserRows = registered;
    if (!registered.isEmpty()) {
        result.end = CreateAccountEnd::AlreadyRegistered;
        co_return result;
    }
    // Compared before the sign-in is announced, so a stop here leaves the router's
    // handling of the next change of user as it was.
    if (draft.password != draft.passwordConfirm) {
        result.end = CreateAccountEnd::PasswordsDiffer;
        co_return result;
    }

    // Announced before the request and withdrawn just below whenever the creation failed or signed
    // nobody in.
    prepareAuthEvent();
    auto creating = authManager().createAccountWithEmail(draft.email, draft.password);
    const auto created = co_await std::move(creating);
    if (!created || created->outcome != CreateAccountOutcome::SignedIn)
        cancelAuthEvent();  // nobody was signed in
    // A failed creation is marked errorOfCreation, so it is shown as a write error rather than the
    // pre-check's read error.
    if (!created) {
        if (!page.gone()) {
            result.end = CreateAccountEnd::QueryFailed;
            result.error = created.error();
            result.errorOfCreation = true;
        }
        co_return result;
    }
    const CreateAccountOutcome outcome = created->outcome;
    if (outcome == CreateAccountOutcome::SignedIn) {
        // No e-mail was sent and the new account is signed in already: its prefix
        // is copied whatever became of the screen, as after a sign-in.
        auto copying = copySignedInPrefix();
        const auto copied = co_await std::move(copying);
        if (!page.gone()) {
            result.end = CreateAccountEnd::SignedIn;
            result.prefixNotRead = !copied;
        }
        co_return result;
    }
    // The Refused and AwaitingConfirmation ends are set only while the screen is still there.
    if (page.gone())
        co_return result;
    result.end = outcome == CreateAccountOutcome::Refused ? CreateAccountEnd::Refused
                                                          : CreateAccountEnd::AwaitingConfirmation;
    co_return result;
}

void tellCreateAccountEnd(const AccountCreation &result)
{
    // The backend error, if any, is shown first: as a write for the creation and as a read for the
    // pre-check.
    if (result.error)
        showBackendError(*result.error, result.errorOfCreation ? BackendOperation::Write : BackendOperation::Read);
    // Invalid, Refused, QueryFailed and Gone add nothing further here.
    if (result.end == CreateAccountEnd::AlreadyRegistered)
        showErrorSnackBar(alreadyRegisteredText(), 4000);
    else if (result.end == CreateAccountEnd::PasswordsDiffer)
        showSnackBar(tzText(QStringLiteral("xkjx00if")));
    else if (result.end == CreateAccountEnd::SignedIn) {
        // The move to the list comes first; the warning about the unread prefix is shown after it.
        goNamedAuth(QStringLiteral("contactListPage"), true);
        if (result.prefixNotRead)
            showErrorSnackBar(signedInPrefixNotReadText());
    }
    else if (result.end == CreateAccountEnd::AwaitingConfirmation) {
        showSuccessSnackBar(confirmationSentText());
        goNamedAuth(QStringLiteral("loginPage"), true);
    }
}
