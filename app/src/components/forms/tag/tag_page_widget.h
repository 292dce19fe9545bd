#pragma once

#include "components/frame/form_page.h"
#include "components/forms/tag/tag_page_model.h"

#include <functional>
#include <memory>

// The add-tag and the edit-tag screen: the tag's name and Save. The two kinds
// differ only in their texts, in the edit screen's loader and in the write.
class TagPageWidget : public FormPageOf<TagPageSaveEnd>
{
    Q_OBJECT
public:
    using ModelFactory = std::function<std::unique_ptr<TagPageModel>()>;
    TagPageWidget(const ModelFactory &makeModel, QWidget *parent = nullptr);
    ~TagPageWidget() override;

    TagPageModel *model() const { return m_model.get(); }
    TagScreenKind kind() const { return m_model->kind; }
    TzTextField *nameField() const { return m_model->tagNameField; }

    // Shows what the model holds: the heading.
    void showModel();

private:
    void build();
    void refresh();
    // The edit screen's read of its tag after the first frame.
    void startLoad();
    void applyLoad(const TagPageLoad &load);
    QCoro::Task<TagPageSave> startSave();
    TagSaveRequest saveRequest();
    TagPageSaveEnd applySave(const TagPageSave &save);

    std::unique_ptr<TagPageModel> m_model;
};
