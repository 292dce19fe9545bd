/*
 * The edit-group screen: the shared group page, built from a factory that makes an edit-kind
 * model.
 */
#include "group_edit_page/group_edit_page_widget.h"

GroupEditPageWidget::GroupEditPageWidget(QWidget *parent)
    : GroupPageWidget([] { return std::make_unique<GroupEditPageModel>(); }, parent)
{
}
