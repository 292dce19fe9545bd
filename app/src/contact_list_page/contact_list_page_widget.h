#pragma once

#include "backend/schema/enums/enums.h"
#include "contact_list_page/contact_list_model.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace contact_list_loading {
struct LoadEnd;
enum class UpdateAnswer;
}
class ContactListPageModel;
class ContactListSidePanel;
class ContactListView;
class ContactSearchField;
class LoadAgainNotice;
class QLabel;
class TessaroIconButton;
class TzButtonWidget;
class ContactListAppBar;
class ContactListDrawer;
class ContactSortPanel;
class SettingsRow;

// Makes one form of the side panel (the drawer's or the column's).
using SidePanelFactory = std::function<ContactListSidePanel *(bool drawerForm, QWidget *parent)>;

// What a contact list shows without a backend: the screenshot tool's pages.
struct ContactListPageFixture
{
    QList<ContactListViewRow> rows;  // the accepted rows, in order
    bool canAdd = true;
    bool canEdit = true;
    bool canRemove = true;
    bool showSortPanel = false;
    SidePanelFactory sidePanel;
    // The rights by book of a list that mixes books (none: the list's own).
    std::optional<QHash<qint64, contactlist::Rights>> bookRights;
};

// The contact list, the main screen: the app bar with the ways to import,
// settings and account, the list's title, the search field, the contacts in one
// of three views with the sort and view panel over them, the add-contact button
// and the side panel, beside the list from 479 pixels of width and in a drawer
// below. Every change of list or sort opens a new screen, which loads anew; a
// view change and the search only redraw this one.
class ContactListPageWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 479;
    static constexpr int kSideColumnWidth = 350;
    static constexpr int kSearchDebounceMs = 500;
    static inline const char *kSearchDebounceKey = "_model.searchFieldTextController";

    explicit ContactListPageWidget(QWidget *parent = nullptr);
    // Shows the fixture's rows at once and loads nothing.
    explicit ContactListPageWidget(ContactListPageFixture fixture, QWidget *parent = nullptr);
    ~ContactListPageWidget() override;

    ContactListPageModel &model() const { return *m_model; }

    // The parts of the page, for tests and the screenshot tool.
    ContactListView *listView() const { return m_view; }
    ContactSearchField *searchField() const;
    QLabel *listTitle() const { return m_title; }
    TessaroIconButton *clearButton() const { return m_clear; }
    TessaroIconButton *sortIconButton() const { return m_sortIcon; }
    TessaroIconButton *menuButton() const;
    QWidget *sortPanel() const;
    TzButtonWidget *sortButton(SortField field, SortOrder order) const;
    TzButtonWidget *viewButton(ViewType view) const;
    QWidget *addContactButton() const;
    QWidget *sideColumn() const { return m_sideColumn; }
    bool isNarrow() const { return m_narrow; }
    bool isDrawerOpen() const;
    // The loading has run to its end (or stopped at a failed step).
    bool hasFinishedLoading() const { return m_finished; }
    // True while an edit or removal of that contact runs (its question included).
    bool rowActionRunning(qint64 contactId) const { return m_runningRowActions.contains(contactId); }
    // A step of the loading failed: "Load again" stands in the list's place.
    bool hasLoadFailed() const { return m_loadFailed; }
    LoadAgainNotice *loadAgainNotice() const { return m_notice; }
    void openDrawer();
    void closeDrawer();

    // The actions of one contact (row of the list model, not of the search). A
    // connect and a removal run as flows (contact_row_actions.h) and end in
    // rowActionEnded(); an edit opens the edit screen at once.
    void connectContact(int row);
    void editContact(int row);
    void removeContact(int row);
    // The controls of the sort and view panel and the floating button.
    void pressSort(SortField field, SortOrder order);
    void pressView(ViewType view);
    void pressAddContact();
    void toggleSortPanel();
    void clearSearch();

    // Narrow windows clip what does not fit rather than refuse to shrink.
    QSize minimumSizeHint() const override { return {0, 0}; }

    // Draws what the model holds now (the loader's redraws land here).
    void refreshFromModel();
    // A step of the loading failed: says so and offers to load again.
    void showLoadFailure();

Q_SIGNALS:
    void contactQueryStarted();
    // The contact query has answered with this many rows (not yet sorted out).
    void contactRowsArrived(int count);
    void contactsShown(int count);
    // The loading has ended; complete is false when a step stopped it.
    void loadingFinished(bool complete);
    // The search has filtered the rows anew.
    void searchApplied();
    // A connect or a removal started on this page has ended and been told (at
    // once when there was nothing to start).
    void rowActionEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildPage();
    void recolourPanelButtons();
    QWidget *buildMainArea();
    QWidget *buildSearchRow();
    void buildAddButton();
    void retranslate();
    void applyForm();
    void placeOverlays();
    void onSearchEdited();
    void applySearch();
    // The loading (contact_list_loader.h); the page draws what each step hands
    // it and applies the end.
    void startLoader();
    void applyUpdateCheck(const QList<SettingsRow> &versionRows, contact_list_loading::UpdateAnswer answer);
    void askForPasswordAgain(qint64 bookId);
    void showArrivedContacts(SortField field, SortOrder order, const QList<ContactListViewRow> &rows);
    void applyLoadEnd(const contact_list_loading::LoadEnd &end);
    // The loading once more on this page, after a failed one or a save stored
    // since: the rows and rights of the last one are forgotten first, so the
    // rows arriving before the new rights offer no edit or remove.
    void loadAgain();
    // Reads again when a save was stored after this page's read started (its
    // screen may have gone meanwhile): at once while the page is shown,
    // otherwise when it is shown again.
    void readAgainAfterWrites();
    // The notice's "Load again": loads again and stays busy until that ends.
    static QCoro::Task<void> loadAgainUntilEnded(QPointer<ContactListPageWidget> page);
    const ContactItem *itemAt(int row) const;
    // What the user may do with the row's contact: by its book's rights in a
    // list that mixes books, else the list's own.
    contactlist::Rights mayChange(int row) const;
    // Runs a row action unless one for the same contact is still running (the
    // painted edit and remove buttons guard themselves like kit buttons do).
    bool beginRowAction(qint64 contactId);
    void endRowAction(qint64 contactId);

    std::shared_ptr<ContactListPageModel> m_model;
    ContactListAppBar *m_appBar = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_sideColumn = nullptr;
    ContactListSidePanel *m_sidePanel = nullptr;
    QLabel *m_title = nullptr;
    TessaroIconButton *m_clear = nullptr;
    TessaroIconButton *m_sortIcon = nullptr;
    QWidget *m_searchBox = nullptr;
    QWidget *m_listArea = nullptr;
    ContactListView *m_view = nullptr;
    LoadAgainNotice *m_notice = nullptr;
    ContactSortPanel *m_sortPanel = nullptr;
    QWidget *m_addButton = nullptr;
    ContactListDrawer *m_drawer = nullptr;
    bool m_narrow = false;
    bool m_loaderStarted = false;
    bool m_finished = false;
    bool m_loadFailed = false;
    // A page that reads the backend (not a fixture's), and the stored writes
    // its newest read has seen.
    bool m_readsBackend = false;
    quint64 m_readGeneration = 0;
    SidePanelFactory m_sidePanelFactory;
    QSet<qint64> m_runningRowActions;
};
