#pragma once

#include "backend/supabase/database/tables/user.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CreateAccountPageWidget;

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

// The create action of the "Create an account" button.
QCoro::Task<CreateAccountEnd> runCreateAccount(QPointer<CreateAccountPageWidget> page);

QString alreadyRegisteredText();
QString confirmationSentText();
