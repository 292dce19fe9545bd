#include "contact_import_page/contact_import_run.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/functions/sql_functions.h"
#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "contact_import_page/contact_import_logic.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QJsonObject>
#include <QSet>

using namespace contactimport;

namespace {

QString tr2(const char *en, const char *pl) { return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl)); }

// Our lead ("nothing was imported"), then what the failure was, in our words.
QString failureText(const QString &lead, const supabase::Error &error, BackendOperation operation)
{
    const BackendFailure failure = classifyBackendError(error);
    // A store whose answer was lost may have imported everything: the lead would be wrong.
    if (failure == BackendFailure::OutcomeUnknown && operation == BackendOperation::Write)
        return backendFailureText(failure, operation);
    return failure == BackendFailure::Refused ? lead : lead + u' ' + backendFailureText(failure, operation);
}

// Coroutines here keep the rules of tessaro/widgets/async_action.h.

// The connection IDs among items that the user sees already.
QCoro::Task<supabase::Result<QSet<qint64>>> existingCids(QJsonArray cids)
{
    const QString uid = currentUserUid();
    QueryFn filters = [uid, cids](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        return q.in(QStringLiteral("cid"), cids);
    };
    auto query = ContactListViewTable().queryRows(std::move(filters));
    auto rows = co_await std::move(query);
    if (!rows)
        co_return rows.error();
    QSet<qint64> found;
    for (const ContactListViewRow &row : std::as_const(*rows))
        if (const auto cid = row.cid())
            found.insert(*cid);
    co_return found;
}

QueryFn byId(qint64 id)
{
    return [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); };
}

// Why a refused write was refused, when it is that the chosen book or group was
// removed meanwhile (from another window or device): row-level security then
// only says that the row is not ours to write, which is not what happened.
QCoro::Task<std::optional<QString>> goneTargetText(ImportRunRequest request)
{
    auto bookQuery = BookTable().queryRows(byId(*request.bookId));
    const auto books = co_await std::move(bookQuery);
    if (books && books->isEmpty())
        co_return bookGoneText();
    if (!request.groupId)
        co_return std::nullopt;
    auto groupQuery = GroupTable().queryRows(byId(*request.groupId));
    const auto groups = co_await std::move(groupQuery);
    if (groups && groups->isEmpty())
        co_return groupGoneText();
    co_return std::nullopt;
}

QCoro::Task<supabase::Result<qint64>> storeAll(ImportRunRequest request, QList<ImportItem> chosen)
{
    auto call = sqlfunctions::importContacts(*request.bookId, request.groupId, request.avatarUrl, writeRows(chosen));
    co_return co_await std::move(call);
}

}  // namespace

QCoro::Task<ImportRunResult> runImport(PageGuard page, ImportRunRequest request)
{
    if (!request.bookId)
        co_return ImportRunResult{ImportRunOutcome::NoBook, 0, {}};
    const ItemCheck check = checkItems(request.items);
    if (check.bad) {
        const QString title = dialogTitle();
        const QString text = badItemText(*check.bad);
        auto notice = showNotice(title, text);
        co_await std::move(notice);
        if (page.gone())
            co_return ImportRunResult{ImportRunOutcome::Left, 0, {}};
        co_return ImportRunResult{ImportRunOutcome::BadItem, 0, {}};
    }

    QList<ImportItem> chosen;
    if (!check.items.isEmpty()) {
        auto query = existingCids(cidList(check.items));
        const auto existing = co_await std::move(query);
        if (page.gone())
            co_return ImportRunResult{ImportRunOutcome::Left, 0, {}};
        if (!existing)
            co_return ImportRunResult{ImportRunOutcome::QueryFailed, 0,
                                      failureText(queryFailedText(), existing.error(), BackendOperation::Read)};
        // A repeated ID counts once its first item is going to be stored.
        QSet<qint64> known = *existing;
        const QString title = dialogTitle();
        const QString no = tr2("No", "Nie");
        const QString yes = tr2("Yes", "Tak");
        for (const ImportItem &item : check.items) {
            if (known.contains(item.cid)) {
                const QString question = duplicateQuestion(item.cid);
                auto asked = askQuestion(title, question, no, yes);
                const bool add = co_await std::move(asked);
                if (page.gone())
                    co_return ImportRunResult{ImportRunOutcome::Left, 0, {}};
                if (!add)
                    continue;
            }
            chosen.append(item);
            known.insert(item.cid);
        }
    }

    qint64 added = 0;
    if (!chosen.isEmpty()) {
        auto write = storeAll(request, std::move(chosen));
        const auto stored = co_await std::move(write);
        if (!stored) {
            std::optional<QString> gone;
            if (classifyBackendError(stored.error()) != BackendFailure::NoConnection) {
                auto asking = goneTargetText(request);
                gone = co_await std::move(asking);
            }
            const QString text = gone ? *gone : failureText(writeFailedText(), stored.error(), BackendOperation::Write);
            const bool unknown = classifyBackendError(stored.error()) == BackendFailure::OutcomeUnknown;
            // Told even when the page has gone meanwhile (it may even have
            // stored everything).
            co_return ImportRunResult{ImportRunOutcome::WriteFailed, 0, text, unknown};
        }
        // Told even when the page has gone meanwhile.
        added = *stored;
    }
    co_return ImportRunResult{ImportRunOutcome::Imported, added, {}};
}

void tellImportEnd(const ImportRunResult &result)
{
    if (result.outcome == ImportRunOutcome::Imported) {
        if (result.added > 0)
            noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(addedCountText(result.added));
    } else if (result.outcome == ImportRunOutcome::Left) {
        showSaveStopped();
    } else if (result.outcome == ImportRunOutcome::QueryFailed || result.outcome == ImportRunOutcome::WriteFailed) {
        // An import whose answer was lost may be stored: the lists read again, as
        // after every write of unknown outcome.
        if (result.mayBeStored)
            noteStoredWrite();
        showErrorSnackBar(result.failureText);
    }
}
