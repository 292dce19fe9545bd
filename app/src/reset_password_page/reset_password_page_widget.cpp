#include "reset_password_page/reset_password_page_widget.h"

ResetPasswordPageWidget::ResetPasswordPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Reset password"), parent)
{
    setObjectName(QStringLiteral("ResetPasswordPageWidget"));
}
