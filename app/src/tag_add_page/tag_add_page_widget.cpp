/*
 * Add-tag screen: the shared tag page built with a TagAddPageModel.
 */
#include "tag_add_page/tag_add_page_widget.h"

TagAddPageWidget::TagAddPageWidget(QWidget *parent)
    : TagPageWidget([] { return std::make_unique<TagAddPageModel>(); }, parent)
{
}
