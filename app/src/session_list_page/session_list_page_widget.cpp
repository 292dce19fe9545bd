#include "session_list_page/session_list_page_widget.h"

SessionListPageWidget::SessionListPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Connection history"), parent)
{
    setObjectName(QStringLiteral("SessionListPageWidget"));
}
