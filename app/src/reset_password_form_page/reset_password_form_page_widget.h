#pragma once

#include "tessaro/nav/placeholder_page.h"

class ResetPasswordFormPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ResetPasswordFormPageWidget(QWidget *parent = nullptr);
};
