#include "book_add_page/book_add_page_widget.h"

BookAddPageWidget::BookAddPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Add book"), parent)
{
    setObjectName(QStringLiteral("BookAddPageWidget"));
}
