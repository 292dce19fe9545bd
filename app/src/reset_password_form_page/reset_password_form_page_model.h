#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ResetPasswordFormPageWidget;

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

// "Send": sets the signed-in user's new password when both texts agree.
QCoro::Task<NewPasswordEnd> runSetNewPassword(QPointer<ResetPasswordFormPageWidget> page);

QString passwordChangedText();
QString passwordNotChangedText();
QString passwordsDifferText();
