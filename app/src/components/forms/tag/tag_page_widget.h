#pragma once

#include "components/frame/form_page.h"
#include "components/forms/tag/tag_page_model.h"


#include <functional>
#include <memory>


// The add-tag and the edit-tag screen: the tag's name and Save. The two kinds
// differ only in their texts, in the edit screen's loader and in the write.
class TagPageWidget : public FormPage
{
    Q_OBJECT
public:
    using ModelFactory = std::function<std::unique_ptr<TagPageModel>()>;
    TagPageWidget(const ModelFactory &makeModel, QWidget *parent = nullptr);
    ~TagPageWidget() override;

    TagPageModel *model() const { return m_model.get(); }
    TagScreenKind kind() const { return m_model->kind; }
    TzTextField *nameField() const { return m_model->tagNameField; }
    // Whether the edit screen's read after the first frame has ended (at once on
    // the add screen, which reads nothing).
    bool isLoaded() const { return m_loaded; }

    // Shows what the model holds: the heading.
    void showModel();

Q_SIGNALS:
    void loaded();

private:
    void build();
    void refresh();
    void startLoad();

    std::unique_ptr<TagPageModel> m_model;
    bool m_loaded = false;
};
