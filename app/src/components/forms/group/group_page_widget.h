#pragma once

#include "components/frame/form_page.h"
#include "components/forms/group/group_page_model.h"
#include "tessaro/widgets/tessaro_drop_down.h"

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class TzSpinner;
class TzSwitch;

// The add-group and the edit-group screen: Name, Description, the book (one of
// the user's own books, searchable), Active and Save. The two kinds differ only
// in their texts, in the edit screen's loader and in the write.
class GroupPageWidget : public FormPageOf<GroupPageSaveEnd>
{
    Q_OBJECT
public:
    using ModelFactory = std::function<std::unique_ptr<GroupPageModel>()>;
    GroupPageWidget(const ModelFactory &makeModel, QWidget *parent = nullptr);
    ~GroupPageWidget() override;

    GroupPageModel *model() const { return m_model.get(); }
    GroupScreenKind kind() const { return m_model->kind; }
    TzTextField *nameField() const { return m_model->groupNameField; }
    TzTextField *descriptionField() const { return m_model->groupDescriptionField; }
    QLabel *bookLabel() const { return m_bookLabel; }
    // Null until the first answer of the book list; the spinner stands in for it.
    TessaroDropDown<qint64> *bookDropDown() const { return m_bookDropDown; }
    TzSpinner *bookSpinner() const { return m_bookSpinner; }
    TzSwitch *activeSwitch() const { return m_active; }

    // Shows the model's book list (the first answer replaces the spinner).
    void showBooks();
    // Shows what the model holds: the heading, the switch and the texts.
    void showModel();

private:
    void build();
    void refresh();
    // The reads after the first frame: the books, and the group on the edit screen.
    void startLoads();
    void applyBooksLoad(const GroupBooksLoad &load);
    void applyGroupLoad(const GroupPageLoad &load);
    // Takes a list of the own books and shows it.
    void takeBooks(QList<BookRow> books);
    // Save: on the edit screen only once its group has been read (see startSave).
    QCoro::Task<GroupPageSave> startSave();
    GroupSaveRequest saveRequest();
    GroupPageSaveEnd applySave(const GroupPageSave &save);
    TessaroDropDownOptions dropDownLook() const;

    std::unique_ptr<GroupPageModel> m_model;
    QLabel *m_bookLabel = nullptr;
    QVBoxLayout *m_bookSlot = nullptr;
    TzSpinner *m_bookSpinner = nullptr;
    TessaroDropDown<qint64> *m_bookDropDown = nullptr;
    TzSwitch *m_active = nullptr;
    bool m_groupReadFailed = false;  // edit: the last read of the group failed
};
