#pragma once

#include "backend/schema/enums/enums.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/settings.h"
#include "components/forms/book/book_password_model.h"
#include "contact_list_page/contact_list_logic.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The loading of one contact list screen, run once after its first frame: the
// update offer, the check of a listed book's unlock, the contact query in the
// chosen sort and the user's rights in the listed book. Each query is awaited
// before the next step, and the loading stops when its screen has gone. The
// screen is handed what each step found as it goes (it draws the rows and tells
// its own signals), and applies the end.
namespace contact_list_loading {

// What the loading reads, gathered by the screen as it starts it.
struct LoadRequest
{
    QString userId;
    SortField sortField = SortField::alias;
    SortOrder sortOrder = SortOrder::ASC;
    bool listShared = false;  // the listed book is shared with the user
    qint64 listBookId = 0;
    bool listUnlocked = false;     // this run counts the listed book as unlocked
    bool updateDeclined = false;   // the update was declined earlier in this run
};

// What the user answered to the update offer.
enum class UpdateAnswer {
    NotOffered,  // no newer version: nothing was asked
    Download,    // yes: the download page is opened; the next list asks again
    Declined,    // no, or the question dismissed: not asked again in this run
};

// What the screen is handed as the loading goes, each only while it exists.
struct LoadSteps
{
    // The "CURRENT_VERSION" rows were read and the offer, if any, answered.
    std::function<void(QList<SettingsRow> versionRows, UpdateAnswer answer)> updateChecked;
    // The backend has dropped this run's unlock of the listed book (the owner set
    // a new password): its password is to be asked for again. The loading goes on.
    std::function<void(qint64 bookId)> unlockLost;
    // The backend could not say whether the unlock holds: the screen tells it
    // (tellUnlockCheck) at once. The loading goes on.
    std::function<void(UnlockConfirmation confirmation)> unlockUnchecked;
    // The contact query is sent.
    std::function<void()> contactQueryStarted;
    // Every row of the user's contact list view, in the chosen order.
    std::function<void(QList<ContactListViewRow> rows)> contactsArrived;
};

enum class LoadEndKind {
    Complete,  // every step ran; rights holds the user's rights
    NoBook,    // the listed shared book was not found: no rights
    Failed,    // a read failed (error): the loading stopped there
    Gone,      // the screen went: nothing more was read
};

// The step at which the loading ended.
enum class LoadStep { UpdateCheck, Contacts, Rights };

struct LoadEnd
{
    LoadEndKind kind = LoadEndKind::Gone;
    LoadStep step = LoadStep::UpdateCheck;
    std::optional<supabase::Error> error;                // for Failed
    std::optional<contactlist::Rights> rights;           // for Complete
    std::optional<QList<BookShareRow>> bookShareRows;    // the user's share of the listed book, when read
    std::optional<QList<BookRow>> bookRows;              // the listed book, when read
    // In a list that mixes books (not one shared book): the user's rights in
    // each book of its rows, which decide each row's edit and remove.
    std::optional<QHash<qint64, contactlist::Rights>> bookRights;
};

QCoro::Task<LoadEnd> loadContactList(PageGuard page, LoadRequest request, LoadSteps steps);

}  // namespace contact_list_loading
