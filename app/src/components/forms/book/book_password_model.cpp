#include "components/forms/book/book_password_model.h"

#include "app_state.h"
#include "components/flow/backend_errors.h"
#include "components/forms/book/list_selection.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include "backend/supabase/database/functions/sql_functions.h"

namespace {

void showCheckFailed(const supabase::Error &error)
{
    const QString lead = tzVariableText(QStringLiteral("The password could not be checked"),
                                        QStringLiteral("Nie udało się sprawdzić hasła"));
    showErrorSnackBar(failureWithLead(lead, error, BackendOperation::Read));
}


QueryFn bookById(qint64 bookId)
{
    return [bookId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(bookId)); };
}

}  // namespace

QCoro::Task<UnlockCheck> confirmUnlock(qint64 bookId)
{
    auto asking = sqlfunctions::bookUnlocked(bookId);
    const auto answer = co_await std::move(asking);
    if (!readSucceeded(answer))
        co_return UnlockCheck::Failed;
    if (*answer)
        co_return UnlockCheck::Holds;
    TzAppState::instance().removeFromSharedBooks(bookId);
    co_return UnlockCheck::Lost;
}

void BookPasswordModel::initState(QWidget *) { passwordVisibility = false; }

QCoro::Task<BookPasswordModel::Outcome> BookPasswordModel::submit(QString typedPassword)
{
    const qint64 bookId = TzAppState::instance().passwordBookID;
    auto rows = co_await BookTable().queryRows(bookById(bookId));
    if (!rows) {
        showCheckFailed(rows.error());
        co_return Outcome::Failed;
    }
    bookRows = *rows;
    if (rows->isEmpty())
        co_return Outcome::Failed;
    const BookRow book = rows->first();
    auto checking = sqlfunctions::verifyBookPassword(book.id(), typedPassword);
    const auto answer = co_await std::move(checking);
    if (!answer) {
        showCheckFailed(answer.error());
        co_return Outcome::Failed;
    }
    if (!*answer) {
        passwordCorrect = false;
        co_return Outcome::Wrong;
    }
    auto &state = TzAppState::instance();
    applySelection(state, unlockedBookSelection(book.id(), book.name()));
    state.addToSharedBooks(state.listBookID);
    co_return Outcome::Unlocked;
}
