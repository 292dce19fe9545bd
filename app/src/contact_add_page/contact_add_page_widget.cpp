#include "contact_add_page/contact_add_page_widget.h"

ContactAddPageWidget::ContactAddPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Add contact"), parent)
{
    setObjectName(QStringLiteral("ContactAddPageWidget"));
}
