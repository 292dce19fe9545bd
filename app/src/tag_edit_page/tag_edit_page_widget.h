#pragma once

#include "components/forms/tag/tag_page_widget.h"

// The page model of the edit-tag screen.
class TagEditPageModel final : public TagPageModel
{
public:
    TagEditPageModel() : TagPageModel(TagScreenKind::Edit) {}
};

// The edit-tag screen ("tagEditPage", "/tag/edit").
class TagEditPageWidget final : public TagPageWidget
{
    Q_OBJECT
public:
    explicit TagEditPageWidget(QWidget *parent = nullptr);
};
