#pragma once

#include "tessaro/nav/placeholder_page.h"

class GroupEditPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit GroupEditPageWidget(QWidget *parent = nullptr);
};
