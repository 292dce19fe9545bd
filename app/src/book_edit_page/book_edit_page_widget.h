#pragma once

#include "book_edit_page/book_edit_page_model.h"
#include "components/frame/form_page.h"

#include <memory>
#include <optional>

class BookSharingTab;
class QVBoxLayout;
class TzSwitch;
class TzTabs;
class TzTextField;

// The edit-book screen ("bookEditPage", "/book/edit") for the book in
// TzAppState.bookID: the Details tab (name, description, Shared with the
// password, Default, Active) and the Sharing tab, saved together by one Save.
// lastSaveEnd() is none while no Save has ended, or when a Save stopped before
// writing.
class BookEditPageWidget : public FormPageOf<BookEditSaveEnd>
{
    Q_OBJECT
public:
    enum class LoadState {
        Loading,  // the book is being read (or nothing to read it from)
        Loaded,   // the fields show the book
        NoBook,   // nothing to edit: the contact list was pushed
        Failed,   // the read failed; Save reads again and stops
    };

    explicit BookEditPageWidget(QWidget *parent = nullptr);
    ~BookEditPageWidget() override;

    BookEditPageModel *model() const { return m_model.get(); }
    TzTabs *tabs() const;
    TzTextField *nameField() const { return m_model->bookNameField; }
    TzTextField *descriptionField() const { return m_model->bookDescriptionField; }
    TzTextField *passwordField() const { return m_model->passwordField; }
    TzSwitch *sharedSwitch() const { return m_switches.shared; }
    TzSwitch *defaultSwitch() const { return m_switches.isDefault; }
    TzSwitch *activeSwitch() const { return m_switches.active; }
    // The Sharing tab (its content follows the Shared switch).
    BookSharingTab *sharingTab() const { return m_sharing; }

    LoadState loadState() const { return m_loadState; }
    // Shows a book as the opening does (the screenshot tool uses it directly).
    void showBook(const QList<BookRow> &rows);

    // What the Save button runs: waits for the opening's read, then saves. It
    // ends, having written and shown nothing more, when the page closes during a
    // wait (tests await it directly). Not a coroutine: the press itself shows the
    // Details tab and reads a book that failed to open again.
    QCoro::Task<std::optional<BookEditSaveResult>> startSave();

private:
    void build();
    void refresh();
    void applySwitches();
    void startLoad();
    void applyLoad(const BookEditLoadResult &result);
    std::optional<BookEditSaveEnd> applySave(const std::optional<BookEditSaveResult> &result);

    std::unique_ptr<BookEditPageModel> m_model;
    BookDetailsSwitches m_switches;
    BookSharingTab *m_sharing = nullptr;
    LoadState m_loadState = LoadState::Loading;
};
