#pragma once

#include "tessaro/nav/placeholder_page.h"

class SessionListPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit SessionListPageWidget(QWidget *parent = nullptr);
};
