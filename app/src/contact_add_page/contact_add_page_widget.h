#pragma once

#include "tessaro/nav/placeholder_page.h"

class ContactAddPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ContactAddPageWidget(QWidget *parent = nullptr);
};
