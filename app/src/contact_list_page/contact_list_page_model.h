#pragma once

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/settings.h"
#include "contact_list_page/contact_list_model.h"
#include "contact_list_page/contact_search_proxy.h"
#include "tessaro/model/tessaro_model.h"

#include <QList>
#include <QPointer>

#include <optional>

class ContactSearchField;

// The state of one contact list screen: what the loader found and accepted,
// the user's rights in the listed book, and the search field. A new screen makes
// a new model; nothing is kept between screens but what lives in TzAppState.
//
// The side panel keeps its own book and tag lists, one set per form.
class ContactListPageModel : public TessaroModel
{
public:
    ContactListPageModel();
    ~ContactListPageModel() override;

    void initState(QWidget *context) override;
    void dispose() override;

    // Appends accepted rows, in query order, to the rows the views show.
    void addToContactQueryRows(const ContactListViewRow &row);
    void addToContactQueryRows(const QList<ContactListViewRow> &rows);
    // Forgets what the last loading found (its rows and the rights that came
    // with them), before the list loads again: until the new loading has read
    // the rights, its rows offer no edit or remove.
    void forgetLoaded();

    int contactLoopIndex = 0;
    // The rows accepted for display, in query order; the views show exactly these.
    QList<ContactListViewRow> contactQueryRows;
    // The sort and view panel is shown; none counts as shown.
    std::optional<bool> showSortPanel;
    std::optional<qint64> lastContactID;
    // Every row of the contact query, in query order.
    QList<ContactListViewRow> allContactRows;
    bool canAddContact = false;
    bool canEditContact = false;
    bool canRemoveContact = false;
    std::optional<QList<SettingsRow>> versionRows;
    std::optional<QList<ContactListViewRow>> contactRowsAliasAsc;
    std::optional<QList<ContactListViewRow>> contactRowsAliasDesc;
    std::optional<QList<ContactListViewRow>> contactRowsCidAsc;
    std::optional<QList<ContactListViewRow>> contactRowsCidDesc;
    std::optional<QList<BookShareRow>> bookShareRows;
    std::optional<QList<BookRow>> bookRows;
    // The search field (its text and its focus); made by the screen when it starts.
    QPointer<ContactSearchField> searchField;

    // The accepted rows as the views draw them, and the search over them.
    ContactListModel contacts;
    ContactSearchProxy search;
};
