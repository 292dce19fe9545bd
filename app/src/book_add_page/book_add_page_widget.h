#pragma once

#include "book_add_page/book_add_page_model.h"
#include "components/frame/form_page.h"

#include <memory>
#include <optional>

class TzSwitch;
class TzTextField;

// The add-book screen ("bookAddPage", "/book/add"): a new book of the signed-in
// user with its name, description, the Shared, Default and Active switches and,
// while Shared is on, a password. lastSaveEnd() is none while no Save has ended,
// or when the form was invalid.
class BookAddPageWidget : public FormPageOf<BookAddEnd>
{
    Q_OBJECT
public:
    explicit BookAddPageWidget(QWidget *parent = nullptr);
    ~BookAddPageWidget() override;

    BookAddPageModel *model() const { return m_model.get(); }
    TzTextField *nameField() const { return m_model->bookNameField; }
    TzTextField *descriptionField() const { return m_model->bookDescriptionField; }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzSwitch *sharedSwitch() const { return m_switches.shared; }
    TzSwitch *defaultSwitch() const { return m_switches.isDefault; }
    TzSwitch *activeSwitch() const { return m_switches.active; }

    // What the form holds now, as Save sends it.
    BookAddValues values() const;

private:
    void build();
    void refresh();
    void showPasswordField();
    QCoro::Task<std::optional<BookAddResult>> startSave();
    std::optional<BookAddEnd> applySave(const std::optional<BookAddResult> &result);

    std::unique_ptr<BookAddPageModel> m_model;
    BookDetailsSwitches m_switches;
};
