#pragma once

#include "backend/supabase/database/tables/book_share_list_view.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

// The Sharing tab's list of named accounts and what its buttons do: the edit
// and Add buttons open the permissions screen, the bin removes one account's
// access after a question.
namespace book_sharing {

// How many characters of an address a line shows.
constexpr int kEmailLength = 26;

// The address a line shows: cut to 26 characters and "…"; "email" without one.
QString shownEmail(const std::optional<QString> &email);

enum class SharesLoadEnd {
    Loaded,  // rows holds the named shares
    Failed,  // the read failed (error); tellSharesLoad says so
    Gone,    // the page closed meanwhile: nothing is shown or told
};
struct SharesLoad
{
    SharesLoadEnd end = SharesLoadEnd::Failed;
    QList<BookShareListViewRow> rows;      // for Loaded, in the backend's order
    std::optional<supabase::Error> error;  // for Failed
};

// The named shares of the book.
QCoro::Task<SharesLoad> loadShares(PageGuard page, qint64 bookId);

// The error snack bar of a failed read (nothing for other ends).
void tellSharesLoad(const SharesLoad &load);

// The permissions screen for the line's account (its rights to change).
void openShare(const BookShareListViewRow &share);
// The permissions screen for a new account of the book.
void openNewShare();

enum class RemoveEnd {
    Cancelled,  // not answered with "Usuń"
    Removed,    // removed; the screen stays, and its list is to be read again
    Failed,     // refused or unanswered (error), or nothing removed (no error); the share stays
    Gone,       // the screen was closed during the question: nothing was removed
};
struct ShareRemoval
{
    RemoveEnd end = RemoveEnd::Failed;
    std::optional<supabase::Error> error;  // for Failed
};

// Asks, then removes the account's access to the book. Once the delete has gone
// out its end is returned even when the screen has gone meanwhile.
QCoro::Task<ShareRemoval> removeShare(PageGuard page, qint64 bookId, QString userId);

// How a removal ended, for the user (also after the screen has gone): "Access
// has been removed", or the error snack bar of a refused or empty delete.
void tellRemoval(const ShareRemoval &removal);

QString removedText();

}  // namespace book_sharing
