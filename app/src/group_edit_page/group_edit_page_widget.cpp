#include "group_edit_page/group_edit_page_widget.h"

GroupEditPageWidget::GroupEditPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Edit group"), parent)
{
    setObjectName(QStringLiteral("GroupEditPageWidget"));
}
