#pragma once

#include "components/forms/tag/tag_page_widget.h"

// The page model of the add-tag screen.
class TagAddPageModel final : public TagPageModel
{
public:
    TagAddPageModel() : TagPageModel(TagScreenKind::Add) {}
};

// The add-tag screen ("tagAddPage", "/tag/add").
class TagAddPageWidget final : public TagPageWidget
{
    Q_OBJECT
public:
    explicit TagAddPageWidget(QWidget *parent = nullptr);
};
