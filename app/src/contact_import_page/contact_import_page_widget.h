#pragma once

#include "tessaro/nav/placeholder_page.h"

class ContactImportPageWidget : public TzPlaceholderPage
{
    Q_OBJECT
public:
    explicit ContactImportPageWidget(QWidget *parent = nullptr);
};
