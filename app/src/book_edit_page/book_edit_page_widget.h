#pragma once

#include "tessaro/nav/placeholder_page.h"

class BookEditPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit BookEditPageWidget(QWidget *parent = nullptr);
};
