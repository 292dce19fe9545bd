#include "contact_edit_page/contact_edit_page_widget.h"

ContactEditPageWidget::ContactEditPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Edit contact"), parent)
{
    setObjectName(QStringLiteral("ContactEditPageWidget"));
}
