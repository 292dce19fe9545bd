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
    Failed,     // the backend refused or could not be reached; tellRemoval says so
};

// A removal's end: for Failed, what went wrong, in our words.
struct Removal
{
    RemovalOutcome outcome = RemovalOutcome::Failed;
    bool outcomeUnknown = false;  // the delete went out and its answer was lost
    QString failureText;          // the refusal, for any other failure
};

// The removals of an own book, a group of an own book and a tag: the question, the
// checks with their notices, the delete. The checks mirror what the backend
// enforces, so most refusals are explained before anything is sent; should the
// backend still refuse (the lists were out of date), its refusal is the end, told
// as an error snack bar rather than taken for a removal. The question and the
// notices are dialogs of the flow; the snack bar is tellRemoval's (the rule is in
// tessaro/widgets/async_action.h).
namespace side_panel_removals {

QCoro::Task<Removal> removeBook(BookListViewRow book);
QCoro::Task<Removal> removeGroup(GroupListViewRow group);
QCoro::Task<Removal> removeTag(TagRow tag);

// Tells a removal's end: the error snack bar of a failed delete; nothing else
// (the dialogs said the rest, and a removal shows in the lists read again).
void tellRemoval(const Removal &removal);

// The text of the error snack bar for a refused delete.
QString bookRefusalText(const supabase::Error &error);
QString groupRefusalText(const supabase::Error &error);
QString tagRefusalText(const supabase::Error &error);

}  // namespace side_panel_removals
