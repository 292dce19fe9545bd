#pragma once

#include "tessaro/nav/placeholder_page.h"

class ContactListPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ContactListPageWidget(QWidget *parent = nullptr);
};
