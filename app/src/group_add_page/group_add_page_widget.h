#pragma once

#include "tessaro/nav/placeholder_page.h"

class GroupAddPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit GroupAddPageWidget(QWidget *parent = nullptr);
};
