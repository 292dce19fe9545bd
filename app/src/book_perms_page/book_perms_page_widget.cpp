#include "book_perms_page/book_perms_page_widget.h"

BookPermsPageWidget::BookPermsPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Permissions"), parent)
{
    setObjectName(QStringLiteral("BookPermsPageWidget"));
}
