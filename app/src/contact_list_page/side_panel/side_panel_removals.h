#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace supabase {
struct Error;
}
class BookListViewRow;
class GroupListViewRow;
class TagRow;

// How a removal started from the side panel ended.
enum class RemovalOutcome {
    Cancelled,  // the question was not answered with yes
    Refused,    // a notice said why not; nothing was sent
    Removed,    // the backend removed the row; the panel reloads its lists
    Failed,     // the backend refused or could not be reached; an error snack bar said so
};

// The removals of an own book, a group of an own book and a tag: the question, the
// checks with their notices, the delete. The checks mirror what the backend
// enforces, so most refusals are explained before anything is sent; should the
// backend still refuse (the lists were out of date), its refusal is shown as an
// error snack bar rather than taken for a removal.
namespace side_panel_removals {

QCoro::Task<RemovalOutcome> removeBook(BookListViewRow book);
QCoro::Task<RemovalOutcome> removeGroup(GroupListViewRow group);
QCoro::Task<RemovalOutcome> removeTag(TagRow tag);

// The text of the error snack bar for a refused delete.
QString bookRefusalText(const supabase::Error &error);
QString groupRefusalText(const supabase::Error &error);
QString tagRefusalText(const supabase::Error &error);

}  // namespace side_panel_removals
