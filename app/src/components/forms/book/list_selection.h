#pragma once

#include <QList>
#include <QString>

#include <optional>

class BookListViewRow;
class BookShareListViewRow;
class GroupListViewRow;
class TagRow;
class TzAppState;

// What the contact list shows: the six fields of TzAppState that the side panel,
// the book-password prompt and the contact list's filter read and write together.
struct ListSelection
{
    qint64 bookID = 0;
    qint64 groupID = 0;
    qint64 tagID = 0;
    bool favourites = false;
    QString name;
    bool shared = false;

    friend bool operator==(const ListSelection &, const ListSelection &) = default;
};

// A book that another account shares with the user, from either list: by name
// ("book_share_list_view") or by e-mail domain ("book_list_view").
struct SharedBook
{
    qint64 id = 0;
    QString name;                     // as stored; may be empty
    std::optional<QString> password;  // "" / none: no password; otherwise a marker
    bool byDomain = false;

    static SharedBook fromShare(const BookShareListViewRow &row);
    static SharedBook fromDomainBook(const BookListViewRow &row);
    // What the header shows for a book without a name.
    QString shownName() const;
};

ListSelection allContactsSelection();
ListSelection favouritesSelection(bool drawerForm);
ListSelection ownBookSelection(const BookListViewRow &book);
ListSelection ownGroupSelection(const BookListViewRow &book, const GroupListViewRow &group);
ListSelection sharedBookSelection(const SharedBook &book);
ListSelection sharedGroupSelection(const SharedBook &book, const GroupListViewRow &group);
ListSelection tagSelection(const TagRow &tag);
// The whole book, titled with its name, as a book shared with the user (what a
// correct book password opens).
ListSelection unlockedBookSelection(qint64 bookId, const QString &bookName);

// The heading over the list. A fixed entry's ("All contacts", "Favourites") is
// its title in the current language, so it follows a switch of language and
// does not keep the language its name was written in (a run starts with the
// Polish one); a book's, group's or tag's heading is the name as stored, even
// one that reads like a fixed entry's title.
QString listHeading(const ListSelection &selection);

// Writes all six fields at once.
void applySelection(TzAppState &state, const ListSelection &selection);
ListSelection currentSelection(const TzAppState &state);

// A shared book asks for its password while it has one and was not unlocked in
// this run.
bool isBookLocked(const std::optional<QString> &password, qint64 bookId, const QList<qint64> &unlockedBooks);

// The domain the domain-shared list is filtered with: the part after "@",
// lower-cased (the backend exposes the domains lower-cased); none for an address
// without "@" or with nothing after it, so that nothing is listed.
std::optional<QString> shareDomainOf(const QString &email);

// Group lines show only the group's name, "name" when it has none.
QString groupShownName(const GroupListViewRow &group);
