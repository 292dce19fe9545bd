#include "settings_page/settings_page_widget.h"

SettingsPageWidget::SettingsPageWidget(QWidget *parent)
    : TzPlaceholderPage(QStringLiteral("Settings"), parent)
{
    setObjectName(QStringLiteral("SettingsPageWidget"));
}
