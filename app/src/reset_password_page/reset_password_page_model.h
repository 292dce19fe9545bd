#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

enum class ResetRequestEnd { Invalid, Sent, Refused, Failed, Gone };

// State of the password-reset request screen: the e-mail field (a page widget)
// with its validator and the always-validating form.
class ResetPasswordPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    QPointer<TzTextField> emailField;
    ModelValidator emailTextControllerValidator;

    void initState(QWidget *context) override;
    void dispose() override;

    // "Field is required" when empty, "Invalid e-mail address" when the whole text
    // is no address.
    static std::optional<QString> validateEmail(const QString &text);
};

// What "Send link" takes: whether the form validated (its messages are shown
// then) and the address as typed.
struct ResetRequestDraft
{
    bool formValid = false;
    QString email;
};

// "Send link": asks the service for the reset e-mail; the authentication
// manager reports the outcome in its own snack bar.
QCoro::Task<ResetRequestEnd> runSendResetLink(PageGuard page, ResetRequestDraft draft);
