/*
 * Runs the backend side of the book-password prompt. unlockBook reads the book, has the backend
 * verify the typed password and, on a match, selects the book and records it among the app state's
 * shared books. confirmUnlock checks an earlier unlock again and drops a lost one. Both hand back
 * plain result values, and the tell functions turn a failed end into an error snack bar.
 */
#include "components/forms/book/book_password_model.h"

#include "app_state.h"
#include "components/flow/backend_errors.h"
#include "components/forms/book/list_selection.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include "backend/supabase/database/functions/sql_functions.h"

namespace {

QueryFn bookById(qint64 bookId)
{
    return [bookId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(bookId)); };
}

// A plain function that hands back the backend's task (the rules: tessaro/widgets/async_action.h).
QCoro::Task<supabase::Result<QList<BookRow>>> queryBook(qint64 bookId) { return BookTable().queryRows(bookById(bookId)); }

BookUnlockResult endedWith(BookUnlockEnd end, std::optional<QList<BookRow>> rows = std::nullopt)
{
    BookUnlockResult result;
    result.end = end;
    result.bookRows = std::move(rows);
    return result;
}

}  // namespace

QCoro::Task<UnlockConfirmation> confirmUnlock(qint64 bookId)
{
    auto asking = sqlfunctions::bookUnlocked(bookId);
    const auto answer = co_await std::move(asking);
    if (!answer)
        co_return UnlockConfirmation{UnlockCheck::Failed, answer.error()};
    if (*answer)
        co_return UnlockConfirmation{UnlockCheck::Holds, std::nullopt};
    TzAppState::instance().removeFromSharedBooks(bookId);
    co_return UnlockConfirmation{UnlockCheck::Lost, std::nullopt};
}

void tellUnlockCheck(const UnlockConfirmation &confirmation)
{
    // Only a failure that carries an error is shown; Holds and Lost stay silent.
    if (confirmation.check == UnlockCheck::Failed && confirmation.error)
        showBackendError(*confirmation.error, BackendOperation::Read);
}

void BookPasswordModel::initState(QWidget *) { passwordVisibility = false; }

QCoro::Task<BookUnlockResult> unlockBook(PageGuard prompt, qint64 bookId, QString typedPassword)
{
    auto reading = queryBook(bookId);
    const auto rows = co_await std::move(reading);
    // This is checked after each await: a prompt closed meanwhile stops the flow before any app
    // state changes, so a late answer selects nothing.
    if (prompt.gone())
        co_return endedWith(BookUnlockEnd::Gone);
    if (!rows) {
        BookUnlockResult failed = endedWith(BookUnlockEnd::Failed);
        failed.error = rows.error();
        co_return failed;
    }
    // An empty answer (no such book, or one this account may not see) ends as Failed with no
    // error, which tellUnlockFailure leaves silent.
    if (rows->isEmpty())
        co_return endedWith(BookUnlockEnd::Failed, *rows);
    // Only the first row is used, and the check is sent the row's own id.
    const BookRow book = rows->first();
    auto checking = sqlfunctions::verifyBookPassword(book.id(), typedPassword);
    const auto answer = co_await std::move(checking);
    if (prompt.gone())
        co_return endedWith(BookUnlockEnd::Gone, *rows);
    if (!answer) {
        BookUnlockResult failed = endedWith(BookUnlockEnd::Failed, *rows);
        failed.error = answer.error();
        co_return failed;
    }
    if (!*answer)
        co_return endedWith(BookUnlockEnd::Wrong, *rows);
    auto &state = TzAppState::instance();
    // The selection is applied first: the shared-books entry uses listBookID as the selection left
    // it.
    applySelection(state, unlockedBookSelection(book.id(), book.name()));
    state.addToSharedBooks(state.listBookID);
    co_return endedWith(BookUnlockEnd::Unlocked, *rows);
}

void tellUnlockFailure(const BookUnlockResult &result)
{
    if (result.end != BookUnlockEnd::Failed || !result.error)
        return;
    const QString lead = tzVariableText(QStringLiteral("The password could not be checked"),
                                        QStringLiteral("Nie udało się sprawdzić hasła"));
    showErrorSnackBar(failureWithLead(lead, *result.error, BackendOperation::Read));
}
