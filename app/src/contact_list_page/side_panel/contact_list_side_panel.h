#pragma once

#include "components/forms/book/list_selection.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "contact_list_page/side_panel/side_panel_form.h"

#include <QMultiHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class LoadAgainNotice;
class PanelScrollKeeper;
class QVBoxLayout;
class QScrollArea;

// The contact list's side panel: "All contacts" and "Favourites", the own books with
// their groups, the books shared by name and by e-mail domain with their groups,
// the tags, the connection history entry and the foot. The wide layout shows it as
// a column beside the list, the narrow layout as its drawer (with a header row of
// logo, settings and account); the two forms cut names to different lengths, use a
// few different texts, and each loads and keeps its own lists.
//
// Picking an entry writes the list selection to TzAppState and pushes the contact
// list, whose new page shows it; a shared book with a password asks for it first.
//
// The entry chosen stays where it was in the panel's view: in the panels of the
// same form on the new pages of its list (the choice's, a save's), and while
// the lists are read again.
//
// A list that failed to load shows no spinner; one error snack bar tells of the
// round of loads, and "Load again" under the fixed entries asks again for every
// failed list, as does showing the panel again (back from another screen, the
// drawer opened again).
class ContactListSidePanel : public QWidget
{
    Q_OBJECT

public:
    explicit ContactListSidePanel(bool drawerForm, QWidget *parent = nullptr);
    // The same with the user given (tests, or a page that already knows the user).
    ContactListSidePanel(bool drawerForm, const QString &userId, const QString &userEmail,
                         QWidget *parent = nullptr);

    // A panel over lists that the caller fills (SidePanelData::showRows); it asks
    // the backend for nothing until a removal. Takes ownership of data.
    ContactListSidePanel(bool drawerForm, SidePanelData *data, QWidget *parent = nullptr);

    bool isDrawerForm() const { return m_form.drawer; }
    const SidePanelForm &form() const { return m_form; }
    SidePanelData *data() const { return m_data; }
    LoadAgainNotice *loadAgainNotice() const { return m_notice; }

    QSize sizeHint() const override { return {350, 600}; }

    // Reads every list again (a save elsewhere may have changed them); a panel
    // over lists the caller fills asks for nothing.
    void readAgain();

private:
    void setUp();
    void buildFrame();
    QWidget *buildDrawerHeader();
    QWidget *newSection();
    void clearSection(QWidget *section);
    void rebuildAll();
    void rebuildFixedEntries();
    void rebuildOwnBooks();
    void rebuildSharedByName();
    void rebuildSharedByDomain();
    void rebuildTags();
    void rebuildFoot();
    void showFailures();
    void refillGroups(qint64 bookId);

    QWidget *ownBookBlock(const BookListViewRow &book, QWidget *parent);
    QWidget *sharedBookBlock(const SharedBook &book, int minFont, QWidget *parent);
    void fillOwnGroups(QWidget *box, const BookListViewRow &book);
    void fillSharedGroups(QWidget *box, const SharedBook &book);
    QWidget *listEntry(const QString &icon, QWidget *label, const std::function<void()> &pick, QWidget *parent,
                       int iconSize = 22);

    // Remembers where the entry is, then opens its list.
    void pick(const ListSelection &selection);
    void rememberPlace(const QStringList &entryNames);
    void openList(const ListSelection &selection);
    QCoro::Task<void> pickShared(SharedBook book, std::optional<GroupListViewRow> group);
    void push(const char *route);

    const SidePanelForm &m_form;
    SidePanelData *m_data = nullptr;
    bool m_readsBackend = false;
    QScrollArea *m_scroll = nullptr;
    PanelScrollKeeper *m_scrollKeeper = nullptr;
    QWidget *m_fixed = nullptr;
    LoadAgainNotice *m_notice = nullptr;
    QWidget *m_own = nullptr;
    QWidget *m_sharedByName = nullptr;
    QWidget *m_sharedByDomain = nullptr;
    QWidget *m_tags = nullptr;
    QWidget *m_foot = nullptr;
    // Where each book's groups are listed, with the function that fills the box;
    // one book may be listed in several sections.
    struct GroupBox
    {
        QPointer<QWidget> box;
        std::function<void(QWidget *)> fill;
    };
    QMultiHash<qint64, GroupBox> m_groupBoxes;
};
