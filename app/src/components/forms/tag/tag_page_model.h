#pragma once

#include "components/forms/tag/tag_screens.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <supabase/result.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// State of a tag screen (add or edit): its name field and the edit
// screen's loaded tag.
class TagPageModel : public TessaroModel
{
public:
    explicit TagPageModel(TagScreenKind kind) : kind(kind) {}

    const TagScreenKind kind;
    std::optional<QList<TagRow>> tagRows;  // edit: the loader's answer
    QPointer<TzTextField> tagNameField;
    ModelValidator tagNameTextControllerValidator;

    void initState(QWidget *context) override;
    void dispose() override;

    // "Field is required" for an empty text (blanks pass), in the kind's own key.
    static std::optional<QString> validateName(TagScreenKind kind, const QString &text);
    // The stored name of the edit screen's tag ("" while none is loaded): its
    // heading, which does not follow the typing.
    QString storedName() const;
    // What Save writes, from the field as it stands (untrimmed).
    tag_screens::TagDraft draft(qint64 tagId, const QString &userId) const;
};

// ---- Flows ---------------------------------------------------------------------
// Each takes the page's guard and values and returns how it ended; the screen
// applies the end, and the tell functions below say it to the user.

enum class TagPageLoadEnd { Loaded, NoTag, Missing, Failed, Gone };
// Unchanged: the edit screen's name is the one loaded, so nothing was written;
// the screen is left as after a save.
enum class TagPageSaveEnd { Invalid, Saved, Unchanged, NameTaken, NotChanged, Failed, Gone };

// The edit screen's read of its tag: an id of 0 reads nothing (NoTag).
struct TagPageLoad
{
    TagPageLoadEnd end = TagPageLoadEnd::Failed;
    QList<TagRow> rows;                    // the answer as it came, for Loaded and Missing
    std::optional<supabase::Error> error;  // for Failed
};
QCoro::Task<TagPageLoad> runTagLoad(PageGuard page, qint64 tagId);

// What a Save press hands the flow, gathered by the screen.
struct TagSaveRequest
{
    bool formValid = false;  // the name passed its check
    tag_screens::TagDraft draft;
};
struct TagPageSave
{
    TagPageSaveEnd end = TagPageSaveEnd::Failed;
    std::optional<supabase::Error> error;  // for Failed
};
// Save: an invalid form writes nothing; otherwise the insert or the rename.
QCoro::Task<TagPageSave> runTagSave(PageGuard page, TagSaveRequest request);

// How the read and the save ended, told to the user: the error snack bars, the
// success snack bar, and the contact list that takes over.
void tellTagLoad(const TagPageLoad &load);
void tellTagSave(TagScreenKind kind, const TagPageSave &save);
