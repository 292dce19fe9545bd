#pragma once

#include "components/forms/tag/tag_screens.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class TagPageWidget;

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

enum class TagPageLoadEnd { Loaded, NoTag, Missing, Failed, Gone };
enum class TagPageSaveEnd { Invalid, Saved, NameTaken, NotChanged, Failed, Gone };

// The edit screen's loader: an id of 0 opens the contact list again at once;
// otherwise the stored name fills the field.
QCoro::Task<TagPageLoadEnd> runTagLoad(QPointer<TagPageWidget> page);
// Save: validates, writes, and tells how it ended.
QCoro::Task<TagPageSaveEnd> runTagSave(QPointer<TagPageWidget> page);
