#include "tag_edit_page/tag_edit_page_widget.h"

TagEditPageWidget::TagEditPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Edit tag"), parent)
{
    setObjectName(QStringLiteral("TagEditPageWidget"));
}
