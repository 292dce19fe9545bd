#pragma once

#include "components/forms/group/group_page_widget.h"

// The page model of the add-group screen.
class GroupAddPageModel final : public GroupPageModel
{
public:
    GroupAddPageModel() : GroupPageModel(GroupScreenKind::Add) {}
};

// The add-group screen ("groupAddPage", "/group/add").
class GroupAddPageWidget final : public GroupPageWidget
{
    Q_OBJECT
public:
    explicit GroupAddPageWidget(QWidget *parent = nullptr);
};
