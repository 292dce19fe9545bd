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

struct ResetRequestResult
{
    ResetRequestEnd end = ResetRequestEnd::Gone;
    std::optional<supabase::Error> error;  // Failed: the request got no answer, or not one of the service's refusals
};

// "Send link": asks the service for the reset e-mail. The authentication manager
// reports a sent e-mail and a refusal of the service in its own snack bar; every
// other failure is the screen's to tell (tellResetRequestEnd).
QCoro::Task<ResetRequestResult> runSendResetLink(PageGuard page, ResetRequestDraft draft);

// The error snack bar of a request that failed (nothing for other ends): in our
// own words, and an answer lost after the request went out says the e-mail may
// have been sent.
void tellResetRequestEnd(const ResetRequestResult &result);
QString resetLinkNotSentText();
