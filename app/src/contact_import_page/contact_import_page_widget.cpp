#include "contact_import_page/contact_import_page_widget.h"

ContactImportPageWidget::ContactImportPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Import contacts"), parent)
{
    setObjectName(QStringLiteral("ContactImportPageWidget"));
}
