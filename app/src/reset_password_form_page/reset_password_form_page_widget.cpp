#include "reset_password_form_page/reset_password_form_page_widget.h"

ResetPasswordFormPageWidget::ResetPasswordFormPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("New password"), parent)
{
    setObjectName(QStringLiteral("ResetPasswordFormPageWidget"));
}
