#include "login_page/login_page_model.h"

#include "auth/signed_in_prefix.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "login_page/min_version_gate.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

void LoginPageModel::initState(QWidget *)
{
    loginTextControllerValidator = [](QWidget *, const QString &text) { return validateLogin(text); };
    passwordVisibility = false;
    passwordTextControllerValidator = [](QWidget *, const QString &text) { return validatePassword(text); };
}

void LoginPageModel::dispose()
{
    // The fields are widgets of the page and go with it; the model only lets go.
    loginField.clear();
    passwordField.clear();
}

std::optional<QList<SettingsRow>> &LoginPageModel::minVersionRowsFor(SignInStart start)
{
    switch (start) {
    case SignInStart::EmailEnter:
        return minVersionRows1;
    case SignInStart::PasswordEnter:
        return minVersionRows2;
    case SignInStart::Button:
        break;
    }
    return minVersionRows3;
}

std::optional<QString> LoginPageModel::validateLogin(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("zrxtginw"));
    if (!isEmailAddress(text))
        return tzText(QStringLiteral("flqftwfz"));
    return std::nullopt;
}

std::optional<QString> LoginPageModel::validatePassword(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("sdh4w7to"));
    return std::nullopt;
}

QString versionTooLowText()
{
    return tzVariableText(QStringLiteral("The app version is too low. Please download the latest version."),
                          QStringLiteral("Wersja aplikacji jest zbyt niska. Proszę pobrać aktualną wersję."));
}

QString versionUnknownText()
{
    return tzVariableText(
        QStringLiteral("The app version could not be checked. Signing in is not possible until it can be."),
        QStringLiteral("Nie udało się sprawdzić wersji aplikacji. Logowanie nie jest możliwe, dopóki nie da się jej "
                       "sprawdzić."));
}

// The coroutines here keep the rules of tessaro/widgets/async_action.h.
namespace {
QCoro::Task<supabase::Result<QList<SettingsRow>>> queryMinVersion()
{
    return SettingsTable().queryRows([](PostgrestQuery q) {
        return eqOrNull(q, QStringLiteral("name"), QJsonValue(QStringLiteral("MIN_VERSION")));
    });
}

} // namespace

QCoro::Task<SignInResult> runSignIn(PageGuard page, SignInDraft draft)
{
    SignInResult result;
    if (page.gone())
        co_return result;
    if (!draft.formValid) {
        result.end = SignInEnd::Invalid;
        co_return result;
    }

    auto asking = queryMinVersion();
    const auto minVersion = co_await std::move(asking);
    if (page.gone())
        co_return result;
    if (minVersion)
        result.minVersionRows = *minVersion;
    const VersionGate gate = minVersionGate(minVersion);
    if (gate == VersionGate::QueryFailed) {
        result.end = SignInEnd::QueryFailed;
        result.error = minVersion.error();
        co_return result;
    }
    if (gate != VersionGate::Allowed) {
        const QString title = QStringLiteral("Wersja aplikacji");
        // A build that is too old is told to update; one whose minimum cannot be
        // read is not (a newer build would be refused the same way).
        const QString text = gate == VersionGate::TooLow ? versionTooLowText() : versionUnknownText();
        auto notice = showNotice(title, text);
        co_await std::move(notice);
        if (!page.gone())
            result.end = SignInEnd::VersionRefused;
        co_return result;
    }

    prepareAuthEvent();
    auto signingIn = authManager().signInWithEmail(draft.email, draft.password);
    const auto user = co_await std::move(signingIn);
    if (!user || !*user) {
        // Nobody was signed in: the next change of user must refresh the router.
        cancelAuthEvent();
        if (page.gone())
            co_return result;
        result.end = SignInEnd::SignInRefused;
        if (!user)
            result.error = user.error();
        co_return result;
    }

    // The prefix belongs to the account now signed in, so it is copied even when a
    // saved location has replaced the screen meanwhile. The backend makes a "user"
    // row for every account; should it be missing, the prefix stays as it was and
    // the signed-in user still goes on to the list. A read that failed goes on
    // too, but says so.
    auto copying = copySignedInPrefix();
    const auto userRows = co_await std::move(copying);
    if (page.gone())
        co_return result;
    if (userRows)
        result.userRows = *userRows;
    else
        result.prefixNotRead = true;
    result.end = SignInEnd::SignedIn;
    co_return result;
}

void tellSignInEnd(const SignInResult &result)
{
    if (result.error)
        showBackendError(*result.error, BackendOperation::Read);
    if (result.end == SignInEnd::SignedIn) {
        goNamedAuth(QStringLiteral("contactListPage"), true);
        if (result.prefixNotRead)
            showErrorSnackBar(signedInPrefixNotReadText());
    }
}
