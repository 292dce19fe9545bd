/*
 * The add-group screen: the shared group page, built from a factory that makes an add-kind model.
 */
#include "group_add_page/group_add_page_widget.h"

GroupAddPageWidget::GroupAddPageWidget(QWidget *parent)
    : GroupPageWidget([] { return std::make_unique<GroupAddPageModel>(); }, parent)
{
}
