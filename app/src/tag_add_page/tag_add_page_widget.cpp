#include "tag_add_page/tag_add_page_widget.h"

TagAddPageWidget::TagAddPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Add tag"), parent)
{
    setObjectName(QStringLiteral("TagAddPageWidget"));
}
