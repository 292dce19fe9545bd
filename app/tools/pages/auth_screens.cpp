/*
 * Builds sign-in, account, settings and session-list screens in fixed states for screenshots. Each
 * state is a function that returns a new page: some fill fields or feed rows, and some report a
 * failed load or request. The sign-in pages and the reset request page first set shared state (the
 * session-end notice, the snack bar host) that the page reads. The list at the end pairs each
 * state's name with its function.
 */
#include "screenshot_registry.h"

#include "account_page/account_page_widget.h"
#include "auth/session_end_notice.h"
#include "create_account_page/create_account_page_widget.h"
#include "login_page/login_page_widget.h"
#include "reset_password_form_page/reset_password_form_page_widget.h"
#include "reset_password_page/reset_password_page_model.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "session_list_page/session_list_page_widget.h"
#include "settings_page/settings_page_widget.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/ui_host/snack_bar_view.h"

#include <QJsonObject>

namespace {
SessionListViewRow sessionRow(const QString &alias, const QString &added)
{
    // A session row has only an alias and the time it was added. An empty alias is passed through
    // as it is.
    return SessionListViewRow(QJsonObject{{QStringLiteral("alias"), alias}, {QStringLiteral("added"), added}});
}

// The notice is the run's: each sign-in page sets it as it is drawn.
LoginPageWidget *loginWithNotice(bool sessionEnded)
{
    // Sets the sign-in screen's notice from a signed-out event. The third field chooses between
    // the plain login and the session-ended login. The notice is taken before the page exists, so
    // the new page sees it.
    SessionEndNotice::instance().take(
        supabase::AuthEvent{supabase::AuthEventKind::SignedOut, std::nullopt, sessionEnded});
    return new LoginPageWidget();
}

QWidget *loginWithError()
{
    auto *page = loginWithNotice(false);
    // The address has no dot after the domain, so validating the form right after marks the field
    // in error.
    page->emailField()->setText(QStringLiteral("anna.kowalska@example"));
    page->model()->formKey->validate();
    return page;
}

QWidget *settingsFilled()
{
    auto *page = new SettingsPageWidget();
    // Values are set through the model's value controllers rather than the widgets, so the page
    // shows them as a user's choice would.
    page->model()->languageDropDownValueController->setValue(QStringLiteral("pl"));
    page->model()->themeDropDownValueController->setValue(QStringLiteral("system"));
    page->urlPrefixField()->setText(QStringLiteral("tessera://"));
    return page;
}

QWidget *sessionsFilled()
{
    auto *page = new SessionListPageWidget();
    // Four rows: one has no alias and two share an alias. The page's handling of blanks and
    // duplicates is therefore in the picture.
    page->showRows({sessionRow(QStringLiteral("Biuro - Warszawa"), QStringLiteral("2026-03-06T08:30:00Z")),
                    sessionRow(QString(), QStringLiteral("2026-03-05T20:00:00Z")),
                    sessionRow(QStringLiteral("Serwer plików"), QStringLiteral("2026-03-05T14:07:00Z")),
                    sessionRow(QStringLiteral("Biuro - Warszawa"), QStringLiteral("2026-02-28T09:03:00Z"))});
    return page;
}
QWidget *settingsLoadFailed()
{
    auto *page = new SettingsPageWidget();
    // The failed-load state is applied directly, without any query being made.
    page->applyLoadEnd(SettingsLoadEnd::QueryFailed);
    return page;
}

// The request screen with the snack bar of a request that reached no server.
QWidget *resetRequestNotSent()
{
    // The snack bar host is reset first, so a message from a page built earlier in the run is not
    // carried into this one.
    TzSnackBarHost::resetForTesting();
    auto *page = new ResetPasswordPageWidget();
    // The snack bar view is a child of the page, so it is drawn and destroyed with it.
    new TzSnackBarView(page);
    page->emailField()->setText(QStringLiteral("anna.kowalska@example.pl"));
    // A network failure is reported as the end of the request, which gives the page its not-sent
    // snack bar.
    tellResetRequestEnd(ResetRequestResult{ResetRequestEnd::Failed, supabase::Error::network(QStringLiteral("refused"))});
    return page;
}

QWidget *sessionsLoadFailed()
{
    auto *page = new SessionListPageWidget();
    page->showLoadFailure();
    return page;
}
} // namespace

// The lambda states QWidget * as its return type because loginWithNotice returns the more specific
// LoginPageWidget *.
VORLUNE_SCREENSHOT_PAGE("login", []() -> QWidget * { return loginWithNotice(false); });
VORLUNE_SCREENSHOT_PAGE("login-session-ended", []() -> QWidget * { return loginWithNotice(true); });
VORLUNE_SCREENSHOT_PAGE("login-error", loginWithError);
VORLUNE_SCREENSHOT_PAGE("create-account", [] { return new CreateAccountPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("reset-password", [] { return new ResetPasswordPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("reset-password-not-sent", resetRequestNotSent);
VORLUNE_SCREENSHOT_PAGE("reset-password-form", [] { return new ResetPasswordFormPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("account", [] { return new AccountPageWidget(); });
VORLUNE_SCREENSHOT_PAGE("settings", settingsFilled);
VORLUNE_SCREENSHOT_PAGE("sessions", sessionsFilled);
VORLUNE_SCREENSHOT_PAGE("settings-load-failed", settingsLoadFailed);
VORLUNE_SCREENSHOT_PAGE("sessions-load-failed", sessionsLoadFailed);
