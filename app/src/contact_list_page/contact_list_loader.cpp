#include "contact_list_page/contact_list_loader.h"

#include "backend/supabase/database/database.h"
#include "components/forms/book/book_password_model.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"

#include <QJsonArray>

using namespace contactlist;

namespace contact_list_loading {
namespace {

// Tasks are made by plain functions and awaited from named locals (see
// tessaro/widgets/async_action.h).

QCoro::Task<bool> askToUpdate(const QList<SettingsRow> &rows)
{
    return askQuestion(tzVariableText(QStringLiteral("Update available"), QStringLiteral("Dostępna aktualizacja")),
                       tzVariableText(QStringLiteral("New version of the app is available: "),
                                      QStringLiteral("Dostępna jest nowa wersja aplikacji: "))
                           + announcedVersionText(rows) + u'\n'
                           + tzVariableText(QStringLiteral("Would you like to download it?"),
                                            QStringLiteral("Czy chcesz ją pobrać?")),
                       tzVariableText(QStringLiteral("No"), QStringLiteral("Nie")),
                       tzVariableText(QStringLiteral("Yes"), QStringLiteral("Tak")));
}

// The "CURRENT_VERSION" rows. Queried without the row class's checks: a row
// whose "integer" is empty is an answer (no version announced), not a fault.
QCoro::Task<supabase::Result<QList<SettingsRow>>> readVersionRows()
{
    const PostgrestQuery query =
        SettingsTable().select().eq(QStringLiteral("name"), QStringLiteral("CURRENT_VERSION"));
    auto answer = co_await query.execute();
    if (!answer)
        co_return answer.error();
    QList<SettingsRow> rows;
    for (const auto &value : std::as_const(*answer))
        rows.append(SettingsRow(value.toObject()));
    co_return rows;
}

// Every row of the user's contact list view in the chosen order (see
// ContactListViewTable::listQuery).
QCoro::Task<supabase::Result<QList<ContactListViewRow>>> queryContacts(const LoadRequest &request)
{
    const Ordering ordering = orderingFor(request.sortField, request.sortOrder);
    return ContactListViewTable().queryRows(ContactListViewTable::listQuery(
        request.userId, ordering.column == QStringLiteral("alias"), ordering.ascending));
}

QCoro::Task<supabase::Result<QList<BookShareRow>>> queryShareOfUser(const QString &uid, qint64 bookId)
{
    return BookShareTable().queryRows([uid, bookId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        return eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
    });
}

QCoro::Task<supabase::Result<QList<BookRow>>> queryBook(qint64 bookId)
{
    return BookTable().queryRows(
        [bookId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(bookId)); });
}

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return array;
}

// The books of a mixed list with their owner, and the user's share rows of
// them, read at once.
QCoro::Task<supabase::Result<QList<BookRow>>> queryBooks(const QList<qint64> &bookIds)
{
    return BookTable().queryRows([ids = idArray(bookIds)](PostgrestQuery q) { return q.in(QStringLiteral("id"), ids); });
}

QCoro::Task<supabase::Result<QList<BookShareRow>>> querySharesOfUser(const QString &uid, const QList<qint64> &bookIds)
{
    return BookShareTable().queryRows([uid, ids = idArray(bookIds)](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        return q.in(QStringLiteral("book_id"), ids);
    });
}

LoadEnd ended(LoadEndKind kind, LoadStep step)
{
    LoadEnd end;
    end.kind = kind;
    end.step = step;
    return end;
}

LoadEnd failed(LoadStep step, const supabase::Error &error)
{
    LoadEnd end = ended(LoadEndKind::Failed, step);
    end.error = error;
    return end;
}

// The settings read, then the offer when the backend announces a newer version.
// The step's end is Complete when the loading goes on.
QCoro::Task<LoadEnd> checkForUpdate(PageGuard page, bool declinedBefore, LoadSteps steps)
{
    auto reading = readVersionRows();
    const auto rows = co_await std::move(reading);
    if (page.gone())
        co_return ended(LoadEndKind::Gone, LoadStep::UpdateCheck);
    if (!rows)
        co_return failed(LoadStep::UpdateCheck, rows.error());
    UpdateAnswer answer = UpdateAnswer::NotOffered;
    if (shouldOfferUpdate(announcedVersion(*rows), declinedBefore)) {
        auto asking = askToUpdate(*rows);
        const bool download = co_await std::move(asking);
        if (page.gone())
            co_return ended(LoadEndKind::Gone, LoadStep::UpdateCheck);
        answer = download ? UpdateAnswer::Download : UpdateAnswer::Declined;
    }
    steps.updateChecked(*rows, answer);
    co_return ended(LoadEndKind::Complete, LoadStep::UpdateCheck);
}

// A list that mixes books (all contacts, favourites, a tag): the user adds to
// own books, and each row's edit and remove follow the user's rights in that
// row's book. An own book's list holds only the user's own rows, and a list
// of no book needs no read either.
QCoro::Task<LoadEnd> workOutMixedRights(PageGuard page, LoadRequest request, QList<qint64> bookIds)
{
    LoadEnd end = ended(LoadEndKind::Complete, LoadStep::Rights);
    end.rights = ownListRights();
    if (request.listBookId != 0)
        co_return end;
    if (bookIds.isEmpty()) {
        end.bookRights.emplace();
        co_return end;
    }
    auto readingBooks = queryBooks(bookIds);
    auto readingShares = querySharesOfUser(request.userId, bookIds);
    const auto books = co_await std::move(readingBooks);
    const auto shares = co_await std::move(readingShares);
    if (page.gone())
        co_return ended(LoadEndKind::Gone, LoadStep::Rights);
    if (!books)
        co_return failed(LoadStep::Rights, books.error());
    if (!shares)
        co_return failed(LoadStep::Rights, shares.error());
    end.bookRights = rightsByBook(request.userId, *books, *shares);
    co_return end;
}

// The user's rights in the listed book: the share's rights in a book shared
// by name, the book's share flags in one shared with the user's e-mail domain;
// in a list that mixes books, by book (see workOutMixedRights).
QCoro::Task<LoadEnd> workOutRights(PageGuard page, LoadRequest request, QList<qint64> bookIds)
{
    LoadEnd end = ended(LoadEndKind::Complete, LoadStep::Rights);
    if (!request.listShared) {
        auto mixed = workOutMixedRights(page, std::move(request), std::move(bookIds));
        co_return co_await std::move(mixed);
    }
    auto readingShares = queryShareOfUser(request.userId, request.listBookId);
    const auto shares = co_await std::move(readingShares);
    if (page.gone())
        co_return ended(LoadEndKind::Gone, LoadStep::Rights);
    if (!shares)
        co_return failed(LoadStep::Rights, shares.error());
    end.bookShareRows = *shares;
    if (!shares->isEmpty()) {
        end.rights = rightsFromShare(shares->first());
        co_return end;
    }
    // Shared with the user's e-mail domain rather than by name: the book decides.
    auto readingBook = queryBook(request.listBookId);
    const auto books = co_await std::move(readingBook);
    if (page.gone())
        co_return ended(LoadEndKind::Gone, LoadStep::Rights);
    if (!books) {
        LoadEnd failure = failed(LoadStep::Rights, books.error());
        failure.bookShareRows = end.bookShareRows;
        co_return failure;
    }
    end.bookRows = *books;
    if (books->isEmpty()) {
        end.kind = LoadEndKind::NoBook;  // no rights without the book
        co_return end;
    }
    end.rights = rightsFromBook(books->first());
    co_return end;
}

}  // namespace

QCoro::Task<LoadEnd> loadContactList(PageGuard page, LoadRequest request, LoadSteps steps)
{
    auto checking = checkForUpdate(page, request.updateDeclined, steps);
    const LoadEnd update = co_await std::move(checking);
    if (update.kind != LoadEndKind::Complete)
        co_return update;

    // A protected book that this run counts as unlocked: the backend drops the
    // unlock when the owner sets a new password. A lost one is forgotten and the
    // password asked for again; the list shows what the backend lets it see.
    if (request.listShared && request.listUnlocked) {
        auto confirming = confirmUnlock(request.listBookId);
        const UnlockConfirmation confirmation = co_await std::move(confirming);
        if (page.gone())
            co_return ended(LoadEndKind::Gone, LoadStep::Contacts);
        if (confirmation.check == UnlockCheck::Lost)
            steps.unlockLost(request.listBookId);
        if (confirmation.check == UnlockCheck::Failed && steps.unlockUnchecked)
            steps.unlockUnchecked(confirmation);
    }

    steps.contactQueryStarted();
    auto querying = queryContacts(request);
    const auto rows = co_await std::move(querying);
    if (page.gone())
        co_return ended(LoadEndKind::Gone, LoadStep::Contacts);
    if (!rows)
        co_return failed(LoadStep::Contacts, rows.error());
    steps.contactsArrived(*rows);

    auto rights = workOutRights(page, request, bookIdsOf(*rows));
    const LoadEnd end = co_await std::move(rights);
    co_return end;
}

}  // namespace contact_list_loading
