#include "account_page/account_page_widget.h"

AccountPageWidget::AccountPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Account"), parent)
{
    setObjectName(QStringLiteral("AccountPageWidget"));
}
