#pragma once

#include "tessaro/nav/placeholder_page.h"

class AccountPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit AccountPageWidget(QWidget *parent = nullptr);
};
