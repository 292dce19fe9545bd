#include "contact_list_page/contact_list_page_widget.h"

ContactListPageWidget::ContactListPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Contacts"), parent)
{
    setObjectName(QStringLiteral("ContactListPageWidget"));
}
