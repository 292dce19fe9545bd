#pragma once

#include "tessaro/nav/placeholder_page.h"

class TagEditPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit TagEditPageWidget(QWidget *parent = nullptr);
};
