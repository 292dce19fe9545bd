#pragma once

#include "book_add_page/book_add_page_model.h"

#include <QWidget>

#include <memory>
#include <optional>

class EditPageFrame;
class TzSwitch;
class TzTextField;

// The add-book screen ("bookAddPage", "/book/add"): a new book of the signed-in
// user with its name, description, the Shared, Default and Active switches and,
// while Shared is on, a password.
class BookAddPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BookAddPageWidget(QWidget *parent = nullptr);
    ~BookAddPageWidget() override;

    BookAddPageModel *model() const { return m_model.get(); }
    EditPageFrame *frame() const { return m_frame; }
    TzTextField *nameField() const { return m_model->bookNameField; }
    TzTextField *descriptionField() const { return m_model->bookDescriptionField; }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzSwitch *sharedSwitch() const { return m_switches.shared; }
    TzSwitch *defaultSwitch() const { return m_switches.isDefault; }
    TzSwitch *activeSwitch() const { return m_switches.active; }

    // What the form holds now, as Save sends it.
    BookAddValues values() const;
    // How the last Save ended (none while no Save has ended, or when the form was
    // invalid).
    std::optional<BookAddEnd> lastSaveEnd() const { return m_lastSaveEnd; }

Q_SIGNALS:
    // A Save has ended (also when the form was invalid).
    void saveEnded();

private:
    void build();
    void refresh();
    void showPasswordField();
    static QCoro::Task<void> save(QPointer<BookAddPageWidget> page);

    std::unique_ptr<BookAddPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    BookDetailsSwitches m_switches;
    std::optional<BookAddEnd> m_lastSaveEnd;
};
