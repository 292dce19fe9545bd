#pragma once

#include "backend/supabase/database/tables/tag.h"
#include "components/flow/row_load.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

// The add-tag and the edit-tag screen are one screen in two kinds: they differ
// in their texts, in the edit screen's reading of its tag and in the write
// (insert or rename).
enum class TagScreenKind { Add, Edit };

// The reads and the save of the tag screens, over plain values, so that each can
// be checked against the backend without a window.
namespace tag_screens {

// The edit screen's read of its tag.
using TagLoadEnd = RowLoadEnd;
using TagLoad = RowLoad<TagRow>;

// The tag with that id; an id of 0 reads nothing.
QCoro::Task<TagLoad> loadTag(qint64 tagId);

// What Save writes, as the field holds it (untrimmed).
struct TagDraft
{
    TagScreenKind kind = TagScreenKind::Add;
    qint64 tagId = 0;  // edit: the tag that is renamed
    QString userId;    // the owner
    QString name;
    // Edit: the name as the screen loaded it. The same name is not written again,
    // so a rename on another computer stays; none loaded: the name is written.
    std::optional<QString> storedName = std::nullopt;
};

enum class TagSaveEnd {
    Saved,       // one row was inserted or renamed
    Unchanged,   // edit: the name is the one loaded; nothing was written
    NameTaken,   // the owner has another tag of that name; nothing was written
    NotChanged,  // the rename matched no row (the tag is gone or not ours)
    Failed,      // the backend refused for another reason or could not be reached
    Gone,        // the screen was closed meanwhile: nothing more was written
};

struct TagSave
{
    TagSaveEnd end = TagSaveEnd::Failed;
    std::optional<supabase::Error> error;  // for Failed
    std::optional<TagRow> row;             // for Saved: the row as stored
};

// The uniqueness check among the owner's tags (the edited tag itself left out),
// then the insert or the rename; a rename to the name loaded writes nothing. A name the backend's unique key refuses after
// the check passed (two saves at once) ends as NameTaken too.
QCoro::Task<TagSave> saveTag(PageGuard page, TagDraft draft);

QString nameTakenText();
QString savedText(TagScreenKind kind);

}  // namespace tag_screens
