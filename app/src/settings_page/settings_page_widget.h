#pragma once

#include "tessaro/nav/placeholder_page.h"

class SettingsPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit SettingsPageWidget(QWidget *parent = nullptr);
};
