#include "book_edit_page/book_edit_page_widget.h"

BookEditPageWidget::BookEditPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Edit book"), parent)
{
    setObjectName(QStringLiteral("BookEditPageWidget"));
}
