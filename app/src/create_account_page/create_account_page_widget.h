#pragma once

#include "tessaro/nav/placeholder_page.h"

class CreateAccountPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit CreateAccountPageWidget(QWidget *parent = nullptr);
};
