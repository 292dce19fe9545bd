#pragma once

#include "tessaro/nav/placeholder_page.h"

class BookPermsPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit BookPermsPageWidget(QWidget *parent = nullptr);
};
