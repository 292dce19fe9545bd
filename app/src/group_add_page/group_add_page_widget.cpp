#include "group_add_page/group_add_page_widget.h"

GroupAddPageWidget::GroupAddPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Add group"), parent)
{
    setObjectName(QStringLiteral("GroupAddPageWidget"));
}
