#pragma once

#include "backend/supabase/database/tables/settings.h"
#include "backend/supabase/database/tables/user.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <supabase/result.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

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

// What the sign-in screen hands its action: whether the form validated (its
// messages are shown then), and the two fields exactly as typed.
struct SignInDraft
{
    bool formValid = false;
    QString email;
    QString password;
};

// How a run ended, with the answers the screen keeps.
struct SignInResult
{
    SignInEnd end = SignInEnd::Gone;
    std::optional<QList<SettingsRow>> minVersionRows;  // the version query's answer
    std::optional<QList<UserRow>> userRows;            // the signed-in user's row
    std::optional<supabase::Error> error;              // QueryFailed; SignInRefused without an answer
    bool prefixNotRead = false;                        // SignedIn, but the user's row could not be read
};

// The sign-in action: check the minimum version, sign in and copy the user's
// connection prefix. The version dialog is asked on the way; the screen tells
// the rest (tellSignInEnd).
QCoro::Task<SignInResult> runSignIn(PageGuard page, SignInDraft draft);

// What the user is told once a run has ended: the error snack bar of a failed
// query or of a sign-in that got no answer (the authentication manager has shown
// its own refusal), or the move to the contact list, with the error snack bar of
// a prefix that could not be read.
void tellSignInEnd(const SignInResult &result);

// The version dialog's texts in the current language: the minimum is above this
// build's version, or it could not be read (no "MIN_VERSION" row, or no number).
QString versionTooLowText();
QString versionUnknownText();
