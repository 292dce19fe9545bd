/*
 * Holds the group screens' backend work as functions free of any window: reads of a group and of
 * the user's own books, and saveGroup, which checks a draft and then inserts or updates it.
 * saveGroup runs its checks in order: nothing changed, a book move of a group with contacts, then
 * a namesake in the target book. After each awaited read it asks the PageGuard whether the screen
 * is gone. Backend refusals of the final write are mapped onto the same ends the checks give. The
 * texts the screens show for these ends sit at the bottom.
 */
#include "components/forms/group/group_screens.h"

#include "backend/supabase/database/tables/group_list_view.h"
#include "tessaro/localization/tz_localizations.h"

#include <QJsonObject>

namespace group_screens {
namespace {

QString tr2(const char *en, const char *pl) { return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl)); }

// Matches only database errors, comparing the backend's code text exactly.
bool isDatabaseError(const supabase::Error &error, const char *code)
{
    return error.kind == supabase::ErrorKind::Database && error.code == QLatin1String(code);
}

// Plain functions that hand back the backend's task, so that no filter is built
// inside a co_await (tessaro/widgets/async_action.h).
QCoro::Task<supabase::Result<QList<BookRow>>> queryBooksOf(QString userId)
{
    // Filters books on user_id equal to this user, which is what keeps books shared by others out
    // of the list.
    return BookTable().queryRows(
        [userId](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId)); });
}

// Groups of the book with exactly that name (the backend's equality: case and
// blanks count), without the group being edited.
QCoro::Task<supabase::Result<QList<GroupRow>>> queryNamesakes(qint64 bookId, QString name,
                                                              std::optional<qint64> exceptId)
{
    // Three filters: same book, same name compared exactly, and, when exceptId is set, not the
    // edited group itself.
    return GroupTable().queryRows([bookId, name, exceptId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
        eqOrNull(q, QStringLiteral("name"), QJsonValue(name));
        return neqOrNull(q, QStringLiteral("id"), exceptId);
    });
}

// Reads this group's row of the list view, which carries the hasContacts flag used by the move
// check.
QCoro::Task<supabase::Result<QList<GroupListViewRow>>> queryGroupFlags(qint64 id)
{
    return GroupListViewTable().queryRows(
        [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); });
}

QCoro::Task<supabase::Result<GroupRow>> insertGroup(QJsonObject data) { return GroupTable().insert(data); }

QCoro::Task<supabase::Result<QList<GroupRow>>> updateGroup(QJsonObject data, qint64 id)
{
    // The update returns the rows it changed; saveGroup reads an empty list as NotChanged.
    return GroupTable().update(data,
                               [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); });
}

QJsonObject columnsOf(const GroupDraft &draft)
{
    return QJsonObject{{QStringLiteral("name"), draft.name},
                       {QStringLiteral("description"), draft.description},
                       {QStringLiteral("book_id"), draft.bookId},
                       {QStringLiteral("active"), draft.active}};
}

// The columns of an edit that differ from the loaded group (all without it).
QJsonObject changedColumnsOf(const GroupDraft &draft)
{
    // Without a loaded snapshot, every column counts as changed. Example: loaded {name "Home",
    // description "", book 5, active true} and draft {name "Home ", description "", book 5, active
    // false} give {"name": "Home ", "active": false}, since names compare exactly.
    if (!draft.loaded)
        return columnsOf(draft);
    const GroupColumns &was = *draft.loaded;
    QJsonObject o;
    if (draft.name != was.name)
        o.insert(QStringLiteral("name"), draft.name);
    if (draft.description != was.description)
        o.insert(QStringLiteral("description"), draft.description);
    if (draft.bookId != was.bookId)
        o.insert(QStringLiteral("book_id"), draft.bookId);
    if (draft.active != was.active)
        o.insert(QStringLiteral("active"), draft.active);
    return o;
}

// The only end that carries the backend's error.
GroupSave failed(const supabase::Error &error) { return GroupSave{GroupSaveEnd::Failed, error, std::nullopt}; }

// The backend's refusal of a write, as the screen tells it.
GroupSave refusal(const supabase::Error &error)
{
    // The code that refusal maps to NameTaken: the check in saveGroup passed, but the write still
    // collided, as when two saves run at once.
    if (isDatabaseError(error, "23505"))
        return GroupSave{GroupSaveEnd::NameTaken, std::nullopt, std::nullopt};
    if (isMoveWithContactsRefusal(error))
        return GroupSave{GroupSaveEnd::MoveRefused, std::nullopt, std::nullopt};
    return failed(error);
}

}  // namespace

GroupColumns GroupColumns::of(const GroupRow &row)
{
    return GroupColumns{row.name(), row.description().value_or(QString()), row.bookId(), row.active()};
}

// Delegates to the shared row load, which decides the ends, including for id 0.
QCoro::Task<GroupLoad> loadGroup(qint64 groupId) { return loadRowById<GroupTable>(groupId); }

QCoro::Task<supabase::Result<QList<BookRow>>> loadOwnBooks(QString userId) { return queryBooksOf(std::move(userId)); }

// An absent id is never offered; otherwise this is a linear search of the ids.
bool isOfferedBook(const QList<BookRow> &books, std::optional<qint64> bookId)
{
    if (!bookId)
        return false;
    for (const BookRow &book : books)
        if (book.id() == *bookId)
            return true;
    return false;
}

bool isMoveWithContactsRefusal(const supabase::Error &error)
{
    // Contacts name their group together with their book, so changing a group's
    // book while contacts name it breaks their key.
    return isDatabaseError(error, "23503")
        && (error.message.contains(QLatin1String("contact_group_in_book_fkey"))
            || error.details.contains(QLatin1String("\"contact\"")));
}

QCoro::Task<GroupSave> saveGroup(PageGuard page, GroupDraft draft)
{
    const bool editing = draft.kind == GroupScreenKind::Edit;
    const QJsonObject changed = editing ? changedColumnsOf(draft) : QJsonObject();
    if (editing && changed.isEmpty())
        co_return GroupSave{GroupSaveEnd::Unchanged, std::nullopt, std::nullopt};
    // A move is only a change of book from the one the group was loaded in. An edit without
    // storedBookId never counts as moving here; a refusal of the update by the backend still maps
    // to MoveRefused.
    const bool moving = editing && draft.storedBookId && *draft.storedBookId != draft.bookId;
    if (moving) {
        // Said before anything is written; the backend would refuse the move too.
        auto flagsQuery = queryGroupFlags(draft.groupId);
        auto flags = co_await std::move(flagsQuery);
        if (page.gone())
            co_return GroupSave{GroupSaveEnd::Gone, std::nullopt, std::nullopt};
        if (!flags)
            co_return failed(flags.error());
        // With no view row the move goes on; a row whose flag is unknown is refused as if it had
        // contacts.
        if (!flags->isEmpty() && flags->first().hasContacts().value_or(true))
            co_return GroupSave{GroupSaveEnd::MoveRefused, std::nullopt, std::nullopt};
    }

    // A name that stays in its book is not written, so it needs no check
    // (another group there may carry it by now, renamed on another computer).
    const bool nameMoves =
        !editing || changed.contains(QStringLiteral("name")) || changed.contains(QStringLiteral("book_id"));
    // An add always checks. Example: an edit against a snapshot where only active differs has
    // neither name nor book_id in changed and skips the query.
    if (nameMoves) {
        // On edit the group's own row is left out, so keeping its name never clashes with itself.
        const std::optional<qint64> self = editing ? std::optional<qint64>(draft.groupId) : std::nullopt;
        auto namesakesQuery = queryNamesakes(draft.bookId, draft.name, self);
        auto namesakes = co_await std::move(namesakesQuery);
        // Closed during the checks: nothing is written for a screen that is gone.
        if (page.gone())
            co_return GroupSave{GroupSaveEnd::Gone, std::nullopt, std::nullopt};
        if (!namesakes)
            co_return failed(namesakes.error());
        if (!namesakes->isEmpty())
            co_return GroupSave{GroupSaveEnd::NameTaken, std::nullopt, std::nullopt};
    }

    // The guard is not asked again after the checks; the write follows them directly.
    if (!editing) {
        auto insert = insertGroup(columnsOf(draft));
        auto inserted = co_await std::move(insert);
        if (!inserted)
            co_return refusal(inserted.error());
        co_return GroupSave{GroupSaveEnd::Saved, std::nullopt, *inserted};
    }
    auto update = updateGroup(changed, draft.groupId);
    auto updated = co_await std::move(update);
    if (!updated)
        co_return refusal(updated.error());
    // No row matched, as with an id of zero, an unknown id or another account's group in the
    // tests.
    if (updated->isEmpty())
        co_return GroupSave{GroupSaveEnd::NotChanged, std::nullopt, std::nullopt};
    co_return GroupSave{GroupSaveEnd::Saved, std::nullopt, updated->first()};
}

QString nameTakenText()
{
    return tr2("Group with this name already exists in this book", "Grupa z taką nazwą już istnieje w tej książce");
}

QString savedText(GroupScreenKind kind)
{
    return kind == GroupScreenKind::Add ? tr2("Group has been added", "Grupa została dodana")
                                        : tr2("Group has been saved", "Grupa została zapisana");
}

QString moveRefusedTitle() { return tr2("Edit group", "Edycja grupy"); }

QString moveRefusedText()
{
    return tr2("This group contains contacts, so it cannot be moved to another book. It stays in its book.",
               "Ta grupa zawiera kontakty, więc nie można jej przenieść do innej książki. Pozostaje w swojej "
               "książce.");
}

QString chooseBookText() { return tr2("Choose the book of the group", "Wybierz książkę grupy"); }

}  // namespace group_screens
