/*
 * Connects the Sharing tab to the backend's book_share tables. It reads a book's share list, asks
 * before deleting one user's share, and turns each outcome into a small result value (SharesLoad,
 * ShareRemoval). The caller later passes that value to tellSharesLoad or tellRemoval for the snack
 * bars. The coroutines check their PageGuard after the read and after the question, so a closed
 * page gives Gone instead of further work. openShare and openNewShare hand their choice to the
 * permissions screen through TzAppState before pushing it.
 */
#include "book_edit_page/book_sharing.h"

#include "app_state.h"
#include "backend/supabase/database/tables/book_share.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

namespace book_sharing {
namespace {

// Builds the query function for every share row of one book; bookId is captured by value, so it
// stays valid after this call returns.
QueryFn sharesOf(qint64 bookId)
{
    return [bookId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId)); };
}

QueryFn oneShare(qint64 bookId, const QString &userId)
{
    // The book_id and user_id conditions both go on the same query, narrowing the delete to one
    // account's share of one book.
    return [bookId, userId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId));
        return q;
    };
}

// Plain functions that hand back the backend's tasks (the rules: tessaro/widgets/async_action.h).
QCoro::Task<supabase::Result<QList<BookShareListViewRow>>> queryShares(qint64 bookId)
{
    return BookShareListViewTable().queryRows(sharesOf(bookId));
}

QCoro::Task<supabase::Result<QList<BookShareRow>>> deleteShare(qint64 bookId, const QString &userId)
{
    return BookShareTable().remove(oneShare(bookId, userId));
}

QCoro::Task<bool> askRemoval()
{
    // Resolves to the dialog's answer; removeShare treats false as Cancelled.
    return askQuestion(tzVariableText(QStringLiteral("Removing access"), QStringLiteral("Usuwanie dostępu")),
                       tzVariableText(QStringLiteral("Are you sure to remove access for this user?"),
                                      QStringLiteral("Czy na pewno usunąć dostęp temu użytkownikowi?")),
                       QStringLiteral("Anuluj"), QStringLiteral("Usuń"));
}

}  // namespace

QString shownEmail(const std::optional<QString> &email)
{
    // An absent address and an empty one both show the word "email"; *email is only read when the
    // optional holds a non-empty string.
    const QString text = email.value_or(QString()).isEmpty() ? QStringLiteral("email") : *email;
    return maybeHandleOverflow(text, kEmailLength);
}

QString removedText()
{
    return tzVariableText(QStringLiteral("Access has been removed"), QStringLiteral("Dostęp został usunięty"));
}

QCoro::Task<SharesLoad> loadShares(PageGuard page, qint64 bookId)
{
    auto read = queryShares(bookId);
    const auto rows = co_await std::move(read);
    // Gone is checked before the result, so a read that failed after the page closed is not
    // reported either; tellSharesLoad ignores Gone.
    if (page.gone())
        co_return SharesLoad{SharesLoadEnd::Gone, {}, std::nullopt};
    if (!rows)
        co_return SharesLoad{SharesLoadEnd::Failed, {}, rows.error()};
    co_return SharesLoad{SharesLoadEnd::Loaded, *rows, std::nullopt};
}

void tellSharesLoad(const SharesLoad &load)
{
    if (load.end == SharesLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void openShare(const BookShareListViewRow &share)
{
    TzAppState &state = TzAppState::instance();
    state.shareUserID = share.userId().value_or(QString());
    // A row without a book id keeps the current bookID, and a row without a user id leaves
    // shareUserID empty, as openNewShare does.
    state.bookID = share.bookId().value_or(state.bookID);
    pushScreen(QStringLiteral("bookPermsPage"));
}

void openNewShare()
{
    // Cleared so that a user chosen earlier through openShare is not carried over to the
    // permissions screen.
    TzAppState::instance().shareUserID.clear();
    pushScreen(QStringLiteral("bookPermsPage"));
}

// userId is taken by value, so the coroutine frame keeps its own copy across both suspensions.
QCoro::Task<ShareRemoval> removeShare(PageGuard page, qint64 bookId, QString userId)
{
    auto question = askRemoval();
    const bool confirmed = co_await std::move(question);
    if (page.gone())
        co_return ShareRemoval{RemoveEnd::Gone, std::nullopt};
    if (!confirmed)
        co_return ShareRemoval{RemoveEnd::Cancelled, std::nullopt};
    auto removal = deleteShare(bookId, userId);
    const auto removed = co_await std::move(removal);
    // Its end is told even when the screen has gone meanwhile.
    if (!removed)
        co_return ShareRemoval{RemoveEnd::Failed, removed.error()};
    // Nothing removed (the share was gone already, or the book is not ours) is
    // no removal either.
    if (removed->isEmpty())
        co_return ShareRemoval{RemoveEnd::Failed, std::nullopt};
    // The screen stays as it is, with what the user typed; its list is read again.
    co_return ShareRemoval{RemoveEnd::Removed, std::nullopt};
}

void tellRemoval(const ShareRemoval &removal)
{
    // Cancelled and Gone show nothing; a Failed with an error shows that error, and a Failed
    // without one shows the nothing-changed failure.
    if (removal.end == RemoveEnd::Removed)
        showSuccessSnackBar(removedText());
    else if (removal.end == RemoveEnd::Failed && removal.error)
        showBackendError(*removal.error, BackendOperation::Remove);
    else if (removal.end == RemoveEnd::Failed)
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Remove);
}

}  // namespace book_sharing
