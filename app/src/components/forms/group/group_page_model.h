#pragma once

#include "components/forms/group/group_screens.h"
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
    // The switch the user has set (the group's read keeps it).
    UserChoices choices;
    std::optional<QList<BookRow>> bookRows;  // the offered books, last answer first kept until the next

    void initState(QWidget *context) override;
    void dispose() override;

    // "Field is required" for an empty text (blanks pass), in the kind's own key.
    static std::optional<QString> validateName(GroupScreenKind kind, const QString &text);

    // Takes an answer of the own-book list. The first makes the drop-down's
    // controller, starting with the handed book (add) or the loaded group's book
    // (edit, once the group is there). True when it made the controller.
    bool takeBooks(QList<BookRow> books, qint64 handedBookId);
    // The edit screen's loaded row into the fields, the switch and the book; what
    // the user changed before the read answered stays.
    void takeGroup(const GroupRow &row);

    // The name of the edit screen's loaded group ("" while none is loaded): its
    // heading, which does not follow the typing.
    QString storedName() const;
    // The book the edit screen loaded its group in.
    std::optional<qint64> storedBookId() const;
    // What Save writes, from the fields as they stand (untrimmed). Before the book
    // list has come, the book is the one the drop-down will start with.
    group_screens::GroupDraft draft(qint64 groupId, qint64 handedBookId) const;

private:
    // The book the drop-down starts with when the list comes.
    std::optional<qint64> startingBook(qint64 handedBookId) const;
};

// ---- Flows ---------------------------------------------------------------------
// Each takes the page's guard and values and returns how it ended; the screen
// applies the end, and the tell functions below say it to the user.

enum class GroupPageLoadEnd { Loaded, NoGroup, Missing, Failed, Gone };
// NotLoaded: the edit screen's read of its group had failed; Save read it again
// and wrote nothing, so that the next Save stores what the screen then shows.
// Unchanged: the edit screen's form differs in nothing from the loaded group, so
// nothing was written; the screen is left as after a save.
enum class GroupPageSaveEnd {
    Invalid, NoBook, BooksFailed, Saved, Unchanged, NameTaken, MoveRefused, NotChanged, Failed, Gone, NotLoaded
};

// The own-book list of the drop-down (both screens).
struct GroupBooksLoad
{
    GroupPageLoadEnd end = GroupPageLoadEnd::Failed;  // Loaded, Failed or Gone
    QList<BookRow> books;                             // for Loaded
    std::optional<supabase::Error> error;             // for Failed
};
QCoro::Task<GroupBooksLoad> runGroupBooksLoad(PageGuard page, QString userId);

// The edit screen's read of its group: an id of 0 reads nothing (NoGroup).
struct GroupPageLoad
{
    GroupPageLoadEnd end = GroupPageLoadEnd::Failed;
    QList<GroupRow> rows;                  // the answer as it came, for Loaded and Missing
    std::optional<supabase::Error> error;  // for Failed
};
QCoro::Task<GroupPageLoad> runGroupLoad(PageGuard page, qint64 groupId);

// What a Save press hands the flow, gathered by the screen.
struct GroupSaveRequest
{
    bool formValid = false;               // the fields passed their checks
    group_screens::GroupDraft draft;
    std::optional<QList<BookRow>> books;  // the offered books, when their list has come
    QString userId;                       // whose books to read when it has not
};
struct GroupPageSave
{
    GroupPageSaveEnd end = GroupPageSaveEnd::Failed;
    std::optional<QList<BookRow>> books;   // the list the save read itself, for the drop-down
    std::optional<supabase::Error> error;  // for BooksFailed and Failed
    bool noticeShown = false;              // MoveRefused: the flow's notice said it
};
// Save: an invalid form writes nothing; pressed before the book list came, it
// reads the list first; it writes only into an offered own book. A refused move
// is said by a notice the flow awaits; the rest is told by tellGroupSave.
QCoro::Task<GroupPageSave> runGroupSave(PageGuard page, GroupSaveRequest request);

// How the reads and the save ended, told to the user: the error snack bars, the
// success snack bar, and the contact list that takes over.
void tellGroupBooksLoad(const GroupBooksLoad &load);
void tellGroupLoad(const GroupPageLoad &load);
void tellGroupSave(GroupScreenKind kind, const GroupPageSave &save);
