#pragma once

#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class SignOutEnd { SignedOut, Failed, Gone };

struct SignOutResult
{
    SignOutEnd end = SignOutEnd::Gone;
    std::optional<supabase::Error> error;  // Failed
};

// State of the account screen: nothing but the form around its content, which
// is never validated (the screen has no input).
class AccountPageModel final : public TessaroModel
{
public:
    void initState(QWidget *) override {}
};

// Signs out, leaving no saved location behind. The screen then goes to the
// sign-in screen, or says why the sign-out failed (tellSignOutEnd).
QCoro::Task<SignOutResult> runSignOut(PageGuard page);
void tellSignOutEnd(const SignOutResult &result);

// The addresses the screen's links open.
QString websiteAddress();
QString supportMailAddress();
QString privacyPolicyAddress();
QString termsAddress();
