#pragma once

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

// How a run of the create action ended.
enum class CreateAccountEnd {
    Invalid,                // a field did not validate
    AlreadyRegistered,      // a "user" row has the address
    PasswordsDiffer,        // the two passwords are not the same
    QueryFailed,            // the backend did not answer
    Refused,                // the authentication service refused (its message is shown)
    AwaitingConfirmation,   // created; the confirmation e-mail is on its way
    SignedIn,               // created and signed in at once (no confirmation asked)
    Gone,
};

// State of the create-account screen: the three fields (page widgets) with their
// validators, the form, the two visibility flags and the pre-check's answer.
class CreateAccountPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    QPointer<TzTextField> emailField;
    ModelValidator emailTextControllerValidator;
    QPointer<TzTextField> passwordField;
    bool passwordVisibility = true;
    ModelValidator passwordTextControllerValidator;
    QPointer<TzTextField> passwordConfirmField;
    bool passwordConfirmVisibility = true;
    ModelValidator passwordConfirmTextControllerValidator;
    std::optional<QList<UserRow>> registeredUserRows;

    void initState(QWidget *context) override;
    void dispose() override;

    static std::optional<QString> validateEmail(const QString &text);
    static std::optional<QString> validatePassword(const QString &text);
    static std::optional<QString> validatePasswordConfirm(const QString &text);
};

// What the create-account screen hands its action: whether the form validated
// (its messages are shown then) and the three fields as typed.
struct CreateAccountDraft
{
    bool formValid = false;
    QString email;
    QString password;
    QString passwordConfirm;
};

// How a run ended, with the pre-check's answer the screen keeps.
struct AccountCreation
{
    CreateAccountEnd end = CreateAccountEnd::Gone;
    std::optional<QList<UserRow>> registeredUserRows;
    // QueryFailed: the failure to show, and whether it was the account's creation.
    std::optional<supabase::Error> error;
    bool errorOfCreation = false;
    bool prefixNotRead = false;  // SignedIn, but the new account's row could not be read
};

// The create action of the "Create an account" button: the pre-check of the
// address, the comparison of the passwords, the creation, and for an account
// signed in at once the copy of its connection prefix. The screen tells the end
// (tellCreateAccountEnd).
QCoro::Task<AccountCreation> runCreateAccount(PageGuard page, CreateAccountDraft draft);

// What the user is told once a run has ended: the snack bar of the end, then the
// move to the contact list (signed in) or to the sign-in screen (awaiting the
// confirmation). A refusal of the service has been shown by the authentication
// manager.
void tellCreateAccountEnd(const AccountCreation &result);

QString alreadyRegisteredText();
QString confirmationSentText();
