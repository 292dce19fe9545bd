#pragma once

#include "backend/schema/enums/enums.h"
#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/settings.h"
#include "components/forms/book/list_selection.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class TessaroTheme;
class TzAppState;

// The rules by which the contact list turns the rows of "contact_list_view" into
// what it shows. They are free functions over plain values so that each rule can
// be checked on its own, without a screen or a backend.
namespace contactlist {

// The number the installer of this build carries; a greater "CURRENT_VERSION"
// in the backend means a newer installer is available.
constexpr qint64 kAppVersion = 250205;

// Whether a row belongs to the selected list. The first rule that applies
// decides: favourites, then tag, then group, then book, else every row. A row
// without a value in the compared column does not belong.
bool passesListFilter(const ContactListViewRow &row, const ListSelection &selection);

// The rows to show, in query order: the first of each run of consecutive rows of
// one contact that belongs to the list, without the hidden contacts of a book
// shared with the user. The query orders one contact's rows next to each other
// (see orderingFor), so every contact shows at most once.
struct Accepted
{
    QList<ContactListViewRow> rows;
    qint64 lastContactID = 0;
};
Accepted selectRows(const QList<ContactListViewRow> &allRows, const ListSelection &selection);

// The ordering of the contact query for the sort settings.
struct Ordering
{
    QString column;  // "alias" or "cid"
    bool ascending = true;
};
Ordering orderingFor(SortField field, SortOrder order);

// Rights of the user in the listed book.
struct Rights
{
    bool add = false;
    bool edit = false;
    bool remove = false;
    friend bool operator==(const Rights &, const Rights &) = default;
};
// Own books, all contacts, favourites and tags: everything is allowed.
Rights ownListRights();
// A book shared with the user by name: the share's own rights.
Rights rightsFromShare(const BookShareRow &share);
// A book shared with the user's e-mail domain: the book's share flags.
Rights rightsFromBook(const BookRow &book);

// The books of the rows (each once, in the order first met), for the rights
// of a list that mixes books.
QList<qint64> bookIdsOf(const QList<ContactListViewRow> &rows);
// The user's rights in each of the books read ("user_id" read from each
// book), by book: everything in the user's own, the share's rights where the
// user holds a share row of the book ("book_id" read from each share), else
// the book's share flags (shared with the user's e-mail domain). A book that
// was not read is not in the answer: no rights there.
QHash<qint64, Rights> rightsByBook(const QString &userId, const QList<BookRow> &books,
                                   const QList<BookShareRow> &shares);

// This build's number (kAppVersion), or the one a test put in its place: tests
// play a newer announced version this way without raising the backend's row,
// which every other screen opened meanwhile would see too.
qint64 appVersion();
void setAppVersionForTesting(std::optional<qint64> version);

// The newest version the backend announces: the "integer" of the first
// "CURRENT_VERSION" row, none when there is no row or it holds no number.
std::optional<qint64> announcedVersion(const QList<SettingsRow> &versionRows);
// The text form of that version for the update message ("" without one).
QString announcedVersionText(const QList<SettingsRow> &versionRows);
// Whether the update dialog is shown: a newer version than this build's, not yet
// declined in this run. No announced version means no update.
bool shouldOfferUpdate(std::optional<qint64> announced, bool declined);

// The colour pair of a sort or view button: marked for the current choice,
// unmarked for the others. Values are copied from the theme when written.
struct ButtonColors
{
    quint32 fill = 0;
    quint32 text = 0;
};
ButtonColors markedColors(const TessaroTheme &theme);
ButtonColors unmarkedColors(const TessaroTheme &theme);

// Marks the view button of `view` and unmarks the other two.
void colourViewButtons(TzAppState &state, const TessaroTheme &theme, ViewType view);
// The first colouring of a run: the card view's colours, only while the
// "Cards" fill is still transparent. Returns whether it coloured.
bool colourViewButtonsOnce(TzAppState &state, const TessaroTheme &theme);
// Marks the sort button of (field, order) and unmarks the other three.
void colourSortButtons(TzAppState &state, const TessaroTheme &theme, SortField field, SortOrder order);

// The texts shown for a contact.
QString shownAlias(const std::optional<QString> &alias, int maxLength);
QString shownCid(const std::optional<qint64> &cid);
// The address handed to the system to connect: the prefix, then the ID.
QString connectionAddress(const QString &prefix, const std::optional<qint64> &cid);

}  // namespace contactlist
