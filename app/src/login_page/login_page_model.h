#pragma once

#include "backend/supabase/database/tables/settings.h"
#include "backend/supabase/database/tables/user.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class LoginPageWidget;

// Where a run of the sign-in action was started; each keeps its own answer of
// the minimum-version query.
enum class SignInStart { EmailEnter, PasswordEnter, Button };

// How a run of the sign-in action ended.
enum class SignInEnd {
    Invalid,         // a field did not validate; nothing was asked
    VersionRefused,  // the version dialog was shown; nobody signed in
    QueryFailed,     // the backend did not answer a query; nothing shown
    SignInRefused,   // the authentication manager refused and said why
    SignedIn,        // signed in, prefix copied, on to the contact list
    Gone,            // the screen closed before the run could go on
};

// State of the sign-in screen. The two fields are the page's widgets (a field is
// its text and its focus at once); the model keeps them with their validators,
// the form, the visibility flag and the answers of the queries.
class LoginPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    QPointer<TzTextField> loginField;
    ModelValidator loginTextControllerValidator;
    std::optional<QList<SettingsRow>> minVersionRows1;
    QPointer<TzTextField> passwordField;
    bool passwordVisibility = true;
    ModelValidator passwordTextControllerValidator;
    std::optional<QList<SettingsRow>> minVersionRows2;
    std::optional<QList<SettingsRow>> minVersionRows3;
    std::optional<QList<UserRow>> userRows;

    void initState(QWidget *context) override;
    void dispose() override;

    std::optional<QList<SettingsRow>> &minVersionRowsFor(SignInStart start);

    // "Enter e-mail address" when empty, "Incorrect email address" when the whole
    // text is no address, nothing otherwise.
    static std::optional<QString> validateLogin(const QString &text);
    // "Field is required" when empty; any other text passes.
    static std::optional<QString> validatePassword(const QString &text);
};

// The sign-in action: validate, check the minimum version, sign in, copy the
// user's connection prefix and go to the contact list. It touches the page only
// while the page exists.
QCoro::Task<SignInEnd> runSignIn(QPointer<LoginPageWidget> page, SignInStart start);

// The version dialog's text in the current language.
QString versionTooLowText();
