#pragma once

#include "book_edit_page/book_edit_page_model.h"

#include <QWidget>

#include <memory>
#include <optional>

class BookSharingTab;
class EditPageFrame;
class QVBoxLayout;
class TzSwitch;
class TzTabs;
class TzTextField;

// The edit-book screen ("bookEditPage", "/book/edit") for the book in
// TzAppState.bookID: the Details tab (name, description, Shared with the
// password, Default, Active) and the Sharing tab, saved together by one Save.
class BookEditPageWidget : public QWidget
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
    EditPageFrame *frame() const { return m_frame; }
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
    std::optional<BookEditSaveEnd> lastSaveEnd() const { return m_lastSaveEnd; }

Q_SIGNALS:
    // The opening's read has ended, however.
    void loadEnded();
    // A Save has ended (also when it stopped before writing).
    void saveEnded();

public:
    // What the Save button runs: waits for the opening's read, then saves. It
    // ends, having written and shown nothing more, when the page closes during a
    // wait (tests await it directly).
    static QCoro::Task<void> save(QPointer<BookEditPageWidget> page);

private:
    void build();
    void refresh();
    void applySwitches();
    void startLoad();
    static QCoro::Task<bool> awaitBook(QPointer<BookEditPageWidget> page);

    std::unique_ptr<BookEditPageModel> m_model;
    EditPageFrame *m_frame = nullptr;
    BookDetailsSwitches m_switches;
    BookSharingTab *m_sharing = nullptr;
    LoadState m_loadState = LoadState::Loading;
    std::optional<BookEditSaveEnd> m_lastSaveEnd;
};
