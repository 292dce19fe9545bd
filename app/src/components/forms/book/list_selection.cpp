/*
 * Builds the ListSelection for each kind of side-panel entry and moves it in and out of
 * TzAppState. Each builder starts from a default ListSelection, so fields it does not set are 0,
 * false or empty, and applying it clears a group or tag left from an earlier choice. Group titles
 * join the book's name and the group's with " -> ".
 */
#include "components/forms/book/list_selection.h"

#include "app_state.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"

namespace {

const QString kTitleJoin = QStringLiteral(" -> ");

// A row without an id gives 0, the same value that means no book, group or tag.
qint64 toId(std::optional<qint64> id) { return id.value_or(0); }

QString allContactsTitle()
{
    return tzVariableText(QStringLiteral("All contacts"), QStringLiteral("Wszystkie kontakty"));
}

QString favouritesTitle()
{
    return tzVariableText(QStringLiteral("Favourites contacts"), QStringLiteral("Ulubione kontakty"));
}

// All contacts or favourites: no book, group or tag is listed.
bool isFixedEntry(const ListSelection &selection)
{
    // A selection with favourites set still counts as fixed; only the three ids and shared decide.
    return selection.bookID == 0 && selection.groupID == 0 && selection.tagID == 0 && !selection.shared;
}

}  // namespace

SharedBook SharedBook::fromShare(const BookShareListViewRow &row)
{
    // Books from the share list get byDomain false, those from book_list_view true; shownName
    // picks its fallback by this flag.
    return SharedBook{row.bookId().value_or(0), row.bookName().value_or(QString()), row.password(), false};
}

SharedBook SharedBook::fromDomainBook(const BookListViewRow &row)
{
    return SharedBook{row.id().value_or(0), row.name().value_or(QString()), row.password(), true};
}

QString SharedBook::shownName() const
{
    if (!name.isEmpty())
        return name;
    return byDomain ? QStringLiteral("name") : QStringLiteral("book");
}

ListSelection allContactsSelection()
{
    ListSelection s;
    s.name = allContactsTitle();
    return s;
}

// The flag is not read; both forms get the same title.
ListSelection favouritesSelection(bool /*drawerForm: both forms now write one title*/)
{
    ListSelection s;
    s.favourites = true;
    s.name = favouritesTitle();
    return s;
}

ListSelection ownBookSelection(const BookListViewRow &book)
{
    ListSelection s;
    s.bookID = toId(book.id());
    s.name = book.name().value_or(QString());
    return s;
}

ListSelection ownGroupSelection(const BookListViewRow &book, const GroupListViewRow &group)
{
    ListSelection s;
    // The book id comes from the group row, not from `book`, which only gives the name. Example:
    // book "Work" and group "Servers" give "Work -> Servers".
    s.bookID = toId(group.bookId());
    s.groupID = toId(group.id());
    s.name = book.name().value_or(QString()) + kTitleJoin + group.name().value_or(QString());
    return s;
}

ListSelection sharedBookSelection(const SharedBook &book)
{
    return unlockedBookSelection(book.id, book.name);
}

ListSelection sharedGroupSelection(const SharedBook &book, const GroupListViewRow &group)
{
    ListSelection s;
    s.bookID = toId(group.bookId());
    s.groupID = toId(group.id());
    // Uses the stored name, not shownName, so an unnamed shared book with group "Desk" gives " ->
    // Desk".
    s.name = book.name + kTitleJoin + group.name().value_or(QString());
    s.shared = true;
    return s;
}

ListSelection tagSelection(const TagRow &tag)
{
    ListSelection s;
    s.tagID = tag.id();
    // Example: tag "t" gives "#t"; long names are not shortened.
    s.name = QStringLiteral("#") + tag.name();
    return s;
}

ListSelection unlockedBookSelection(qint64 bookId, const QString &bookName)
{
    ListSelection s;
    s.bookID = bookId;
    s.name = bookName;
    s.shared = true;
    return s;
}

QString listHeading(const ListSelection &selection)
{
    // Example: a favourites selection built in Polish heads the list with "Favourites contacts"
    // after a switch to English, since only fixed entries are re-translated.
    if (!isFixedEntry(selection))
        return selection.name;
    return selection.favourites ? favouritesTitle() : allContactsTitle();
}

void applySelection(TzAppState &state, const ListSelection &selection)
{
    state.listBookID = selection.bookID;
    state.listGroupID = selection.groupID;
    state.listTagID = selection.tagID;
    state.listFavourites = selection.favourites;
    state.listName = selection.name;
    state.listShared = selection.shared;
}

ListSelection currentSelection(const TzAppState &state)
{
    // The order must match ListSelection's fields: bookID, groupID, tagID, favourites, name,
    // shared.
    return ListSelection{state.listBookID, state.listGroupID,   state.listTagID,
                         state.listFavourites, state.listName, state.listShared};
}

bool isBookLocked(const std::optional<QString> &password, qint64 bookId, const QList<qint64> &unlockedBooks)
{
    // No password or an empty one never locks, whatever the unlocked list holds.
    if (!password || password->isEmpty())
        return false;
    // Whole 64-bit ids are compared, so a book that only shares low bits with an unlocked one
    // stays locked.
    return !unlockedBooks.contains(bookId);
}

std::optional<QString> shareDomainOf(const QString &email)
{
    if (!email.contains(QLatin1Char('@')))
        return std::nullopt;
    const QString domain = getEmailDomain(email).toLower();
    // "ann@" has an '@' but nothing after it, so it ends here.
    if (domain.isEmpty())
        return std::nullopt;
    return domain;
}

QString groupShownName(const GroupListViewRow &group)
{
    const QString name = group.name().value_or(QString());
    return name.isEmpty() ? QStringLiteral("name") : name;
}
