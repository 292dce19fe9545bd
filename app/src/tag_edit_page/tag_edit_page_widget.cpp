/*
 * Edit-tag screen: the shared tag page built with a TagEditPageModel.
 */
#include "tag_edit_page/tag_edit_page_widget.h"

TagEditPageWidget::TagEditPageWidget(QWidget *parent)
    : TagPageWidget([] { return std::make_unique<TagEditPageModel>(); }, parent)
{
}
