#pragma once

#include "tessaro/nav/placeholder_page.h"

class TagAddPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit TagAddPageWidget(QWidget *parent = nullptr);
};
