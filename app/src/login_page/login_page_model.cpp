#include "login_page/login_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "login_page/login_page_widget.h"
#include "login_page/min_version_gate.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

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

namespace {
QCoro::Task<supabase::Result<QList<SettingsRow>>> queryMinVersion()
{
    return SettingsTable().queryRows([](PostgrestQuery q) {
        return eqOrNull(q, QStringLiteral("name"), QJsonValue(QStringLiteral("MIN_VERSION")));
    });
}

QCoro::Task<supabase::Result<QList<UserRow>>> querySignedInUser()
{
    const QString uid = currentUserUid();
    return UserTable().queryRows([uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); });
}
} // namespace

QCoro::Task<SignInEnd> runSignIn(QPointer<LoginPageWidget> page, SignInStart start)
{
    if (!page)
        co_return SignInEnd::Gone;
    LoginPageModel *model = page->model();
    if (!model->formKey || !model->formKey->validate())
        co_return SignInEnd::Invalid;
    // Exactly as typed: no trimming.
    const QString email = fieldText(model->loginField ? model->loginField->lineEdit() : nullptr);
    const QString password = fieldText(model->passwordField ? model->passwordField->lineEdit() : nullptr);

    const auto minVersion = co_await queryMinVersion();
    if (page && minVersion)
        page->model()->minVersionRowsFor(start) = *minVersion;
    // No co_await inside a switch: GCC 12 mis-compiles coroutine suspension there.
    const VersionGate gate = minVersionGate(minVersion);
    if (gate == VersionGate::QueryFailed) {
        showBackendError(minVersion.error(), BackendOperation::Read);
        co_return SignInEnd::QueryFailed;
    }
    if (gate != VersionGate::Allowed) {
        // Named, not temporaries in the awaited call (GCC 12 coroutine temporaries).
        const QString title = QStringLiteral("Wersja aplikacji");
        const QString text = versionTooLowText();
        co_await showNotice(title, text);
        safeSetState(page, [] {});
        co_return SignInEnd::VersionRefused;
    }

    prepareAuthEvent();
    const auto user = co_await authManager().signInWithEmail(email, password);
    if (!user || !*user) {
        // Nobody was signed in: the next change of user must refresh the router.
        cancelAuthEvent();
        // A refusal of the service has been shown by the manager; no answer at all
        // is said here.
        if (!user)
            showBackendError(user.error(), BackendOperation::Read);
        co_return SignInEnd::SignInRefused;
    }

    const auto userRows = co_await querySignedInUser();
    if (page && userRows)
        page->model()->userRows = *userRows;
    // The backend makes a "user" row for every account; should it be missing, the
    // prefix stays as it was and the signed-in user still goes on to the list.
    if (userRows && !userRows->isEmpty())
        TzAppState::instance().setConnectionUrlPrefix(userRows->first().connectionUrlPrefix());

    safeSetState(page, [] {});
    goNamedAuth(QStringLiteral("contactListPage"), !page.isNull());
    safeSetState(page, [] {});
    co_return SignInEnd::SignedIn;
}
