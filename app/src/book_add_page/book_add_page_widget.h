#pragma once

#include "tessaro/nav/placeholder_page.h"

class BookAddPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit BookAddPageWidget(QWidget *parent = nullptr);
};
