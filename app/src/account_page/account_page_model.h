#pragma once

#include "tessaro/model/tessaro_model.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class AccountPageWidget;

enum class SignOutEnd { SignedOut, Failed };

// State of the account screen: nothing but the form around its content, which
// is never validated (the screen has no input).
class AccountPageModel final : public TessaroModel
{
public:
    void initState(QWidget *) override {}
};

// Signs out and goes to the sign-in screen, leaving no saved location behind.
QCoro::Task<SignOutEnd> runSignOut(QPointer<AccountPageWidget> page);

// The addresses the screen's links open.
QString websiteAddress();
QString supportMailAddress();
QString privacyPolicyAddress();
QString termsAddress();
