#pragma once

#include "tessaro/nav/placeholder_page.h"

class LoginPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit LoginPageWidget(QWidget *parent = nullptr);
};
