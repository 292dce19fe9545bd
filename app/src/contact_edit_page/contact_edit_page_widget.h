#pragma once

#include "tessaro/nav/placeholder_page.h"

class ContactEditPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ContactEditPageWidget(QWidget *parent = nullptr);
};
