#pragma once

#include "components/forms/group/group_page_widget.h"

// The page model of the edit-group screen.
class GroupEditPageModel final : public GroupPageModel
{
public:
    GroupEditPageModel() : GroupPageModel(GroupScreenKind::Edit) {}
};

// The edit-group screen ("groupEditPage", "/group/edit").
class GroupEditPageWidget final : public GroupPageWidget
{
    Q_OBJECT
public:
    explicit GroupEditPageWidget(QWidget *parent = nullptr);
};
