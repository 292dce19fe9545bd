#pragma once

#include "tessaro/nav/placeholder_page.h"

class ResetPasswordPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ResetPasswordPageWidget(QWidget *parent = nullptr);
};
