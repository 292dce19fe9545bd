#include "login_page/login_page_widget.h"

LoginPageWidget::LoginPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Sign in"), parent)
{
    setObjectName(QStringLiteral("LoginPageWidget"));
}
