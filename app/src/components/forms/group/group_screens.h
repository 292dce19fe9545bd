#pragma once

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/group.h"
#include "components/flow/row_load.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

// The add-group and the edit-group screen are one screen in two kinds: they
// differ in their texts, in the edit screen's reading of its group and in the
// write (insert or update).
enum class GroupScreenKind { Add, Edit };

// The reads and the save of the group screens, over plain values, so that each
// can be checked against the backend without a window.
namespace group_screens {

// ---- Reads -----------------------------------------------------------------

// The edit screen's read of its group.
using GroupLoadEnd = RowLoadEnd;
using GroupLoad = RowLoad<GroupRow>;

// The group with that id; an id of 0 reads nothing.
QCoro::Task<GroupLoad> loadGroup(qint64 groupId);

// The books owned by the user, in the backend's order: the books a group may be
// put in. Books shared with the user are not among them.
QCoro::Task<supabase::Result<QList<BookRow>>> loadOwnBooks(QString userId);

// Whether bookId is one of the offered books.
bool isOfferedBook(const QList<BookRow> &books, std::optional<qint64> bookId);

// ---- Save ------------------------------------------------------------------

// The columns of a group that its screens write, as values.
struct GroupColumns
{
    QString name;
    QString description;
    qint64 bookId = 0;
    bool active = true;

    // The group as the edit screen shows it once read (no description is "").
    static GroupColumns of(const GroupRow &row);
};

// What Save writes, as the form holds it (texts untrimmed).
struct GroupDraft
{
    GroupScreenKind kind = GroupScreenKind::Add;
    qint64 groupId = 0;                  // edit: the group that is written
    std::optional<qint64> storedBookId;  // edit: the book the group was loaded in
    QString name;
    QString description;
    qint64 bookId = 0;
    bool active = true;
    // Edit: the group as the screen loaded it. Only the columns that differ from
    // it are written, so a save keeps what another computer wrote to the others
    // meanwhile; none loaded: every column is written.
    std::optional<GroupColumns> loaded;
};

enum class GroupSaveEnd {
    Saved,        // one row was inserted or changed
    Unchanged,    // edit: no column differs from the loaded group; nothing was written
    NameTaken,    // the chosen book has a group of that name; nothing was written
    MoveRefused,  // the group has contacts and the book was changed; nothing was written
    NotChanged,   // the update matched no row (the group is gone or not ours)
    Failed,       // the backend refused for another reason or could not be reached
    Gone,         // the screen was closed meanwhile: nothing more was written
};

struct GroupSave
{
    GroupSaveEnd end = GroupSaveEnd::Failed;
    std::optional<supabase::Error> error;  // for Failed
    std::optional<GroupRow> row;           // for Saved: the row as stored
};

// The uniqueness check within the chosen book (the edited group itself left
// out; the edit screen checks only a changed name or book), the move check of
// the edit screen, then the insert or the update of the changed columns.
// A name the backend's unique key refuses after the check passed (two saves at
// once) ends as NameTaken too, and so does a move it refuses as MoveRefused.
QCoro::Task<GroupSave> saveGroup(PageGuard page, GroupDraft draft);

// Whether a group's contacts keep it in its book: a move that the backend
// refuses because contacts still point at the group in its old book.
bool isMoveWithContactsRefusal(const supabase::Error &error);

// ---- Texts -------------------------------------------------------------------

QString nameTakenText();
QString savedText(GroupScreenKind kind);
QString moveRefusedTitle();
QString moveRefusedText();
QString chooseBookText();

}  // namespace group_screens
