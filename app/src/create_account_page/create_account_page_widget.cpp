#include "create_account_page/create_account_page_widget.h"

CreateAccountPageWidget::CreateAccountPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Create account"), parent)
{
    setObjectName(QStringLiteral("CreateAccountPageWidget"));
}
