/*
 * Turns a side-panel request to remove a book, group or tag into a Removal result. Each remove
 * function first asks a yes/no question. Books and groups are then checked against their list-view
 * flags, and a failed check shows a notice with no request sent. Otherwise deleteById deletes the
 * row by id and maps a backend error, or an empty answer, to a text through the matching refusal
 * function. The flows themselves never show the error snack bar: the caller passes the returned
 * Removal to tellRemoval afterwards.
 */
#include "contact_list_page/side_panel/side_panel_removals.h"

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"
#include "components/flow/backend_errors.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace side_panel_removals {
namespace {

// Reads the language when called, not once, so each text below follows a language switch the next
// time a dialog is built.
QString tr2(const char *en, const char *pl)
{
    return tzVariableText(QString::fromUtf8(en), QString::fromUtf8(pl));
}

// The pre-check notices and the backend refusal mapping share these functions, so a stale-list
// refusal reads exactly like the notice it would have shown.
QString bookTitle() { return tr2("Remove book", "Usuń książkę"); }
QString groupTitle() { return tr2("Remove group", "Usuń grupę"); }
QString defaultBookText() { return tr2("Cannot remove default book", "Nie można usunąć domyślnej książki"); }
QString bookContactsText()
{
    return tr2("This book cannot be deleted because it contains contacts",
               "Nie można usunąć tej książki bo zawiera kontakty");
}
QString bookGroupsText()
{
    return tr2("This book cannot be removed because it contains groups",
               "Nie można usunąć tej książki bo zawiera grupy");
}
QString groupContactsText() { return QStringLiteral("Nie można usunąć tej grupy bo zawiera kontakty"); }
// The group question is Polish in every language, apart from its title.
QString groupQuestion() { return QStringLiteral("Czy na pewno usunąć tą grupę?"); }
QString groupCancel() { return QStringLiteral("Anuluj"); }
QString groupRemove() { return QStringLiteral("Usuń"); }

// Tasks are made by plain functions and awaited from named locals (see
// tessaro/widgets/async_action.h).

template <typename Table>
auto removeById(qint64 id)
{
    // The delete is filtered on the id column only; the pre-checks and the backend decide whether
    // the row may go.
    return Table().remove([id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); });
}

QCoro::Task<bool> askBook()
{
    return askQuestion(bookTitle(), tr2("Are you sure to remove this book?", "Czy na pewno usunąć tą książkę?"),
                       tr2("Cancel", "Anuluj"), tr2("Remove", "Usuń"));
}

QCoro::Task<bool> askGroup() { return askQuestion(groupTitle(), groupQuestion(), groupCancel(), groupRemove()); }

QCoro::Task<bool> askTag()
{
    return askQuestion(tr2("Remove tag", "Usuń tag"),
                       tr2("Are you sure to remove this tag?", "Czy na pewno usunąć ten tag?"),
                       tr2("Cancel", "Anuluj"), tr2("Remove", "Usuń"));
}

QCoro::Task<> tellRefusal(const QString &title, const QString &refusal) { return showNotice(title, refusal); }

// Has the Database kind with an empty code, details and message, so no specific refusal case
// matches. Each refusal function then falls through to its generic lead; an empty answer for a
// book reads "The book was not removed…".
supabase::Error nothingRemoved()
{
    supabase::Error none;
    none.kind = supabase::ErrorKind::Database;
    return none;
}

// A "still referenced" refusal names the table that holds the references.
bool refersTo(const supabase::Error &error, const char *table)
{
    // Example: with table "contact", the error matches if its details contain "contact" in double
    // quotes, or if its message contains contact anywhere, including inside contacts.
    const QString quoted = QStringLiteral("\"") + QString::fromLatin1(table) + QStringLiteral("\"");
    return error.details.contains(quoted) || error.message.contains(QString::fromLatin1(table));
}

bool isForeignKeyRefusal(const supabase::Error &error)
{
    return error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("23503");
}

QString withReason(const QString &lead, const supabase::Error &error)
{
    // Joins the lead with failureWithLead's wording for this error under the Remove operation, so
    // callers never show the backend's own text directly.
    return failureWithLead(lead, error, BackendOperation::Remove);
}

// The delete answers with the rows it removed; none means the row was not removed
// (already gone, or not ours to remove), which is no success either.
template <typename Table>
QCoro::Task<Removal> deleteById(qint64 id, QString (*refusalText)(const supabase::Error &))
{
    auto removing = removeById<Table>(id);
    const auto removed = co_await std::move(removing);
    // The unknown-outcome case is checked before any refusal because the delete may have taken
    // effect. It carries no text; tellRemoval shows the generic unknown-outcome message instead.
    if (!removed && classifyBackendError(removed.error()) == BackendFailure::OutcomeUnknown)
        co_return Removal{RemovalOutcome::Failed, true, {}};
    if (!removed)
        co_return Removal{RemovalOutcome::Failed, false, refusalText(removed.error())};
    // An answer with no rows matched nothing, so it is reported as a failure through
    // nothingRemoved rather than as Removed.
    if (removed->isEmpty())
        co_return Removal{RemovalOutcome::Failed, false, refusalText(nothingRemoved())};
    co_return Removal{RemovalOutcome::Removed, false, {}};
}

Removal ended(RemovalOutcome outcome) { return Removal{outcome, false, {}}; }

}  // namespace

QString bookRefusalText(const supabase::Error &error)
{
    // The checks run in order and the first match wins, so a P0001 database error gives the
    // default-book text before any foreign-key case is tried.
    if (error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("P0001"))
        return defaultBookText();
    // Contacts are tested before groups, so a refusal that names both tables gives the contacts
    // text.
    if (isForeignKeyRefusal(error) && refersTo(error, "contact"))
        return bookContactsText();
    if (isForeignKeyRefusal(error) && refersTo(error, "group"))
        return bookGroupsText();
    return withReason(tr2("The book was not removed", "Książka nie została usunięta"), error);
}

QString groupRefusalText(const supabase::Error &error)
{
    // Any foreign-key refusal of a group delete is shown as the contacts text, whichever table it
    // names.
    if (isForeignKeyRefusal(error))
        return groupContactsText();
    return withReason(tr2("The group was not removed", "Grupa nie została usunięta"), error);
}

QString tagRefusalText(const supabase::Error &error)
{
    return withReason(tr2("The tag was not removed", "Tag nie został usunięty"), error);
}

QCoro::Task<Removal> removeBook(BookListViewRow book)
{
    auto asking = askBook();
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return ended(RemovalOutcome::Cancelled);
    // First applicable reason only; a missing flag counts as "not empty".
    QString refusal;
    // Example: a row holding only an id has no default flag, read as false, and no contacts flag,
    // read as true, so it gets the contacts notice.
    if (book.defaultField().value_or(false))
        refusal = defaultBookText();
    else if (book.hasContacts().value_or(true))
        refusal = bookContactsText();
    else if (book.hasGroups().value_or(true))
        refusal = bookGroupsText();
    // A pre-check refusal ends as Refused, not Failed, so tellRemoval shows nothing more after the
    // notice.
    if (!refusal.isEmpty()) {
        auto telling = tellRefusal(bookTitle(), refusal);
        co_await std::move(telling);
        co_return ended(RemovalOutcome::Refused);
    }
    // A book without an id is sent as id 0.
    auto deleting = deleteById<BookTable>(book.id().value_or(0), &bookRefusalText);
    co_return co_await std::move(deleting);
}

QCoro::Task<Removal> removeGroup(GroupListViewRow group)
{
    auto asking = askGroup();
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return ended(RemovalOutcome::Cancelled);
    // As for books, a missing flag refuses the removal before anything is sent.
    if (group.hasContacts().value_or(true)) {
        auto telling = tellRefusal(groupTitle(), groupContactsText());
        co_await std::move(telling);
        co_return ended(RemovalOutcome::Refused);
    }
    auto deleting = deleteById<GroupTable>(group.id().value_or(0), &groupRefusalText);
    co_return co_await std::move(deleting);
}

QCoro::Task<Removal> removeTag(TagRow tag)
{
    auto asking = askTag();
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return ended(RemovalOutcome::Cancelled);
    auto deleting = deleteById<TagTable>(tag.id(), &tagRefusalText);
    co_return co_await std::move(deleting);
}

void tellRemoval(const Removal &removal)
{
    // Cancelled, Refused and Removed show nothing here; only a Failed delete gets a snack bar.
    if (removal.outcome != RemovalOutcome::Failed)
        return;
    if (removal.outcomeUnknown)
        showBackendFailure(BackendFailure::OutcomeUnknown, BackendOperation::Remove);
    else
        showErrorSnackBar(removal.failureText);
}

}  // namespace side_panel_removals
