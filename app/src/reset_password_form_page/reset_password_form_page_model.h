#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <supabase/result.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

enum class NewPasswordEnd {
    Invalid,      // a field is empty or shorter than 6
    Differ,       // the two texts are not the same; nothing sent
    Changed,      // the password was changed; the sign-in screen is pushed
    NotChanged,   // the service returned no user
    Failed,       // the change failed (nobody signed in, refused, no answer)
    Gone,
};

// State of the new-password screen: both password fields (page widgets) with
// their validators and visibility flags, and the result of the last change.
class ResetPasswordFormPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    QPointer<TzTextField> passwordField;
    bool passwordVisibility = true;
    ModelValidator passwordTextControllerValidator;
    QPointer<TzTextField> passwordConfirmField;
    bool passwordConfirmVisibility = true;
    ModelValidator passwordConfirmTextControllerValidator;
    std::optional<bool> passwordChanged;

    void initState(QWidget *context) override;
    void dispose() override;

    static std::optional<QString> validatePassword(const QString &text);
    static std::optional<QString> validatePasswordConfirm(const QString &text);
};

// What "Send" takes: whether the form validated (its messages are shown then)
// and both texts as typed.
struct NewPasswordDraft
{
    bool formValid = false;
    QString password;
    QString passwordConfirm;
};

struct NewPasswordResult
{
    NewPasswordEnd end = NewPasswordEnd::Gone;
    std::optional<bool> passwordChanged;  // the service's answer, once it came
    std::optional<supabase::Error> error; // why it Failed
};

// "Send": sets the signed-in user's new password when both texts agree. The
// screen tells the end (tellNewPasswordEnd).
QCoro::Task<NewPasswordResult> runSetNewPassword(PageGuard page, NewPasswordDraft draft);

// What the user is told once "Send" has ended: the sign-in screen pushed with
// "Password has been changed", or the error snack bar of texts that differ, of
// a change the service did not make or refused, or of no answer.
void tellNewPasswordEnd(const NewPasswordResult &result);

QString passwordChangedText();
QString passwordNotChangedText();
QString passwordsDifferText();
// A change that failed, in our own words: a refusal reads as a change not
// made; no connection, or an answer lost after the request went out (the
// password may have been changed), says so.
QString passwordChangeFailedText(const supabase::Error &error);
