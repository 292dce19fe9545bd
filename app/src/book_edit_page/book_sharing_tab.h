#pragma once

#include "backend/supabase/database/tables/book_share_list_view.h"
#include "book_edit_page/book_sharing.h"

#include <QList>
#include <QWidget>

#include <optional>

class BookEditPageModel;
class EditPageFrame;
class PlainLabel;
class QLabel;
class QVBoxLayout;
class TzButtonWidget;
class TzSpinner;
class TzSwitch;
class TzTextField;

// The edit-book screen's Sharing tab: the e-mail domain with its three rights
// (saved by the screen's Save) and the list of named accounts, each with its
// edit and remove buttons, and the Add button. Its content shows only while the
// Details tab's Shared switch is on.
class BookSharingTab : public QWidget
{
    Q_OBJECT
public:
    BookSharingTab(BookEditPageModel *model, EditPageFrame *frame, QWidget *parent = nullptr);

    TzTextField *domainField() const;
    TzSwitch *addSwitch() const { return m_add; }
    TzSwitch *editSwitch() const { return m_edit; }
    TzSwitch *removeSwitch() const { return m_remove; }
    TzButtonWidget *addButton() const { return m_addButton; }
    TzSpinner *spinner() const { return m_spinner; }
    // The lines of the list, in order (each a widget named "shareLine").
    QList<QWidget *> lines() const;

    // Reads the book's named shares (TzAppState.bookID) and shows them (again).
    void load();
    // Shows the rows as if they had just arrived (the screenshot tool).
    void showShares(const QList<BookShareListViewRow> &rows);
    // The switches from the model (after the book has been read).
    void applyModel();
    bool sharesShown() const { return m_shares.has_value(); }
    // Shows how a removal of one account's access ended (its list is read again
    // after one).
    void applyRemoval(book_sharing::RemoveEnd end);

Q_SIGNALS:
    void sharesLoaded();

private:
    void refresh();
    void rebuildLines();
    QWidget *makeLine(const BookShareListViewRow &share, int index);

    BookEditPageModel *m_model;
    QLabel *m_domainHeading = nullptr;
    QLabel *m_rightsCaption = nullptr;
    TzSwitch *m_add = nullptr;
    TzSwitch *m_edit = nullptr;
    TzSwitch *m_remove = nullptr;
    QLabel *m_usersHeading = nullptr;
    TzButtonWidget *m_addButton = nullptr;
    TzSpinner *m_spinner = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    std::optional<QList<BookShareListViewRow>> m_shares;
    int m_reads = 0;  // reads started; only the latest one's answer is shown
};
