#pragma once

#include "components/forms/group/group_screens.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class GroupPageWidget;

// State of a group screen (add or edit): its two text fields, the book
// drop-down's value and controller, the Active switch, the edit screen's loaded
// group and the last answer of the own-book list.
class GroupPageModel : public TessaroModel
{
public:
    explicit GroupPageModel(GroupScreenKind kind) : kind(kind) {}

    const GroupScreenKind kind;
    std::optional<QList<GroupRow>> groupRows;  // edit: the loader's answer
    QPointer<TzTextField> groupNameField;
    ModelValidator groupNameTextControllerValidator;
    QPointer<TzTextField> groupDescriptionField;
    std::optional<qint64> bookDropDownValue;
    std::unique_ptr<FormFieldController<qint64>> bookDropDownValueController;
    std::optional<bool> activeSwitchValue;
    std::optional<QList<BookRow>> bookRows;  // the offered books, last answer first kept until the next

    void initState(QWidget *context) override;
    void dispose() override;

    // "Field is required" for an empty text (blanks pass), in the kind's own key.
    static std::optional<QString> validateName(GroupScreenKind kind, const QString &text);

    // Takes an answer of the own-book list. The first makes the drop-down's
    // controller, starting with the handed book (add) or the loaded group's book
    // (edit, once the group is there). True when it made the controller.
    bool takeBooks(QList<BookRow> books, qint64 handedBookId);
    // The edit screen's loaded row into the fields, the switch and the book.
    void takeGroup(const GroupRow &row);

    // The name of the edit screen's loaded group ("" while none is loaded): its
    // heading, which does not follow the typing.
    QString storedName() const;
    // The book the edit screen loaded its group in.
    std::optional<qint64> storedBookId() const;
    // What Save writes, from the fields as they stand (untrimmed).
    group_screens::GroupDraft draft(qint64 groupId) const;
};

enum class GroupPageLoadEnd { Loaded, NoGroup, Missing, Failed, Gone };
enum class GroupPageSaveEnd { Invalid, NoBook, BooksFailed, Saved, NameTaken, MoveRefused, NotChanged, Failed, Gone };

// The own-book list of the drop-down (both screens); a failed read says so.
QCoro::Task<GroupPageLoadEnd> runGroupBooksLoad(QPointer<GroupPageWidget> page);
// The edit screen's loader: an id of 0 opens the contact list again at once;
// otherwise the group's row fills the form.
QCoro::Task<GroupPageLoadEnd> runGroupLoad(QPointer<GroupPageWidget> page);
// Save: validates, waits for the book list when it is not there yet, writes only
// into an offered own book, and tells how it ended.
QCoro::Task<GroupPageSaveEnd> runGroupSave(QPointer<GroupPageWidget> page);
