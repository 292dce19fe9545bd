/*
 * Keeps the state of the add and edit group screens and runs their three asynchronous flows:
 * reading the account's own books, reading the edited group, and saving it. The screen feeds
 * answers into the model through takeBooks and takeGroup, asks draft for what Save writes, and
 * hands that, with the book list if it has come, to runGroupSave. Each flow checks its PageGuard
 * after every await and returns an end value instead of touching widgets; the matching tell
 * function then shows the snack bar, notice or route for that end.
 */
#include "components/forms/group/group_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/read_text.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QTimer>

using namespace group_screens;

namespace {

// Puts the caret at the end of the field's text after the next frame.
void caretToEndLater(TzTextField *field)
{
    QPointer<TzTextField> f(field);
    // A zero delay runs the move after the events already queued, so it lands after the fill has
    // been laid out; the field is also the timer's context, so a field destroyed meanwhile drops
    // the call.
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
}

}  // namespace

void GroupPageModel::initState(QWidget *)
{
    // The kind is copied into the lambda so the validator holds no pointer to the model.
    const GroupScreenKind k = kind;
    groupNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
    // The switch starts on; an edit screen's read may later set it through choices.fill unless the
    // user already changed it.
    activeSwitchValue = true;
}

void GroupPageModel::dispose()
{
    // Emptying the guarded pointers makes a later takeGroup or draft skip the fields instead of
    // using widgets being torn down.
    groupNameField.clear();
    groupDescriptionField.clear();
}

std::optional<QString> GroupPageModel::validateName(GroupScreenKind kind, const QString &text)
{
    // Any non-empty text passes, so a name of only spaces is accepted; only "" gets an error, with
    // the localization key chosen by kind.
    if (!text.isEmpty())
        return std::nullopt;
    return tzText(kind == GroupScreenKind::Add ? QStringLiteral("u8ih3qhn") : QStringLiteral("c8p9jl2o"));
}

std::optional<qint64> GroupPageModel::startingBook(qint64 handedBookId) const
{
    // The edit screen has no book to start with until its group is read, so storedBookId gives
    // nullopt before then.
    return kind == GroupScreenKind::Add ? std::optional<qint64>(handedBookId) : storedBookId();
}

bool GroupPageModel::takeBooks(QList<BookRow> books, qint64 handedBookId)
{
    bookRows = std::move(books);
    // Later answers only replace bookRows; the existing controller and the chosen value are left
    // as they are.
    if (bookDropDownValueController)
        return false;
    // A value already set (a pick made or a group read earlier) is kept; only an empty one takes
    // the starting book.
    if (!bookDropDownValue)
        bookDropDownValue = startingBook(handedBookId);
    bookDropDownValueController = std::make_unique<FormFieldController<qint64>>(bookDropDownValue);
    // Every change of the controller, by a pick or by the loader, is the chosen book.
    FormFieldController<qint64> *controller = bookDropDownValueController.get();
    // The controller is the connection's context, so the lambda dies with it; the model owns the
    // controller, so this stays valid for as long as the lambda can run.
    QObject::connect(controller, &FormFieldControllerBase::changed, controller,
                     [this, controller] { bookDropDownValue = controller->value(); });
    return true;
}

void GroupPageModel::takeGroup(const GroupRow &row)
{
    if (groupNameField) {
        fillReadText(groupNameField, row.name());
        // The caret is placed at the end of the filled text, e.g. position 16 after a 16-character
        // name.
        caretToEndLater(groupNameField);
    }
    if (groupDescriptionField) {
        fillReadText(groupDescriptionField, row.description().value_or(QString()));
        caretToEndLater(groupDescriptionField);
    }
    // A switch or a book the user set before the read answered stays.
    choices.fill(activeSwitchValue, row.active());
    // Without a controller yet, the book list's first answer starts it with the
    // group's book (takeBooks).
    if (bookDropDownValueController)
        bookDropDownValueController->fillRead(row.bookId());
}

QString GroupPageModel::storedName() const
{
    // Only the first row counts; no read yet, or an empty answer, gives "".
    return groupRows && !groupRows->isEmpty() ? groupRows->first().name() : QString();
}

std::optional<qint64> GroupPageModel::storedBookId() const
{
    if (!groupRows || groupRows->isEmpty())
        return std::nullopt;
    return groupRows->first().bookId();
}

GroupDraft GroupPageModel::draft(qint64 groupId, qint64 handedBookId) const
{
    GroupDraft d;
    d.kind = kind;
    d.groupId = groupId;
    d.storedBookId = storedBookId();
    d.name = groupNameField ? groupNameField->text() : QString();
    d.description = groupDescriptionField ? groupDescriptionField->text() : QString();
    // Until the list has come, no pick can have been made: the drop-down will
    // start with this book (takeBooks).
    const std::optional<qint64> book = bookRows || bookDropDownValue ? bookDropDownValue : startingBook(handedBookId);
    // No book becomes id 0, which the save flow then checks against the offered books.
    d.bookId = book.value_or(0);
    // An unset switch counts as active, matching its start in initState.
    d.active = activeSwitchValue.value_or(true);
    if (groupRows && !groupRows->isEmpty())
        d.loaded = GroupColumns::of(groupRows->first());
    return d;
}

// ---- Flows ---------------------------------------------------------------------

QCoro::Task<GroupBooksLoad> runGroupBooksLoad(PageGuard page, QString userId)
{
    auto reading = loadOwnBooks(std::move(userId));
    auto books = co_await std::move(reading);
    // The page is checked before the answer is looked at, so a read that failed after the page
    // closed reports Gone, not Failed.
    if (page.gone())
        co_return GroupBooksLoad{GroupPageLoadEnd::Gone, {}, std::nullopt};
    if (!books)
        co_return GroupBooksLoad{GroupPageLoadEnd::Failed, {}, books.error()};
    co_return GroupBooksLoad{GroupPageLoadEnd::Loaded, std::move(*books), std::nullopt};
}

QCoro::Task<GroupPageLoad> runGroupLoad(PageGuard page, qint64 groupId)
{
    if (page.gone())
        co_return GroupPageLoad{GroupPageLoadEnd::Gone, {}, std::nullopt};
    // No group id: no request is sent, and tellGroupLoad sends the user back to the contact list.
    if (groupId == 0)
        co_return GroupPageLoad{GroupPageLoadEnd::NoGroup, {}, std::nullopt};
    auto reading = loadGroup(groupId);
    GroupLoad load = co_await std::move(reading);
    if (page.gone())
        co_return GroupPageLoad{GroupPageLoadEnd::Gone, {}, std::nullopt};
    if (load.end == GroupLoadEnd::Failed)
        co_return GroupPageLoad{GroupPageLoadEnd::Failed, {}, load.error};
    // Any end other than Loaded or Failed becomes Missing; the rows go on as they came in either
    // case.
    const GroupPageLoadEnd end = load.end == GroupLoadEnd::Loaded ? GroupPageLoadEnd::Loaded : GroupPageLoadEnd::Missing;
    co_return GroupPageLoad{end, std::move(load.rows), std::nullopt};
}

namespace {

GroupPageSaveEnd pageEndOf(GroupSaveEnd end)
{
    switch (end) {
    case GroupSaveEnd::Saved: return GroupPageSaveEnd::Saved;
    case GroupSaveEnd::Unchanged: return GroupPageSaveEnd::Unchanged;
    case GroupSaveEnd::NameTaken: return GroupPageSaveEnd::NameTaken;
    case GroupSaveEnd::MoveRefused: return GroupPageSaveEnd::MoveRefused;
    case GroupSaveEnd::NotChanged: return GroupPageSaveEnd::NotChanged;
    case GroupSaveEnd::Gone: return GroupPageSaveEnd::Gone;
    // Failed falls out of the switch, as would a value not listed, and both end as Failed below.
    case GroupSaveEnd::Failed: break;
    }
    return GroupPageSaveEnd::Failed;
}

}  // namespace

QCoro::Task<GroupPageSave> runGroupSave(PageGuard page, GroupSaveRequest request)
{
    GroupPageSave ended;
    // The checks run in a fixed order: page gone, form invalid, book list, offered book, then the
    // write; the first that fails ends the flow.
    if (page.gone()) {
        ended.end = GroupPageSaveEnd::Gone;
        co_return ended;
    }
    if (!request.formValid) {
        ended.end = GroupPageSaveEnd::Invalid;
        co_return ended;
    }
    if (!request.books) {
        // Pressed before the list arrived: the book can only be checked against it.
        auto reading = loadOwnBooks(request.userId);
        auto books = co_await std::move(reading);
        if (page.gone()) {
            ended.end = GroupPageSaveEnd::Gone;
            co_return ended;
        }
        if (!books) {
            ended.end = GroupPageSaveEnd::BooksFailed;
            ended.error = books.error();
            co_return ended;
        }
        // The list read here serves the offered-book check and is handed back in ended.books for
        // the drop-down.
        request.books = *books;
        ended.books = std::move(*books);
    }
    // The draft's book must be one of the account's own offered books; a book id of 0 or another
    // account's book ends as NoBook.
    if (!isOfferedBook(*request.books, request.draft.bookId)) {
        ended.end = GroupPageSaveEnd::NoBook;
        co_return ended;
    }
    auto saving = saveGroup(page, request.draft);
    const GroupSave saved = co_await std::move(saving);
    ended.end = pageEndOf(saved.end);
    ended.error = saved.error;
    // The write's end is told even when the page has gone meanwhile; the notice
    // of a refused move is the flow's own, shown only over its page.
    if (ended.end == GroupPageSaveEnd::MoveRefused && !page.gone()) {
        ended.noticeShown = true;
        auto notice = showNotice(moveRefusedTitle(), moveRefusedText());
        co_await std::move(notice);
    }
    co_return ended;
}

void tellGroupBooksLoad(const GroupBooksLoad &load)
{
    // A failed read without an error value shows nothing.
    if (load.end == GroupPageLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void tellGroupLoad(const GroupPageLoad &load)
{
    // Missing and Loaded are not told here; the screen shows the missing group as an empty form.
    if (load.end == GroupPageLoadEnd::NoGroup)
        pushScreen(QStringLiteral("contactListPage"));
    else if (load.end == GroupPageLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void tellGroupSave(GroupScreenKind kind, const GroupPageSave &save)
{
    switch (save.end) {
    case GroupPageSaveEnd::Saved:
        // The write is noted before the contact list is pushed, then the success snack bar is
        // shown over it.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(savedText(kind));
        return;
    case GroupPageSaveEnd::Unchanged:
        pushScreen(QStringLiteral("contactListPage"));
        showNothingToSave();
        return;
    case GroupPageSaveEnd::NoBook: showErrorSnackBar(chooseBookText()); return;
    case GroupPageSaveEnd::NameTaken: showErrorSnackBar(nameTakenText()); return;
    case GroupPageSaveEnd::NotChanged:
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        return;
    case GroupPageSaveEnd::BooksFailed:
        if (save.error)
            showBackendError(*save.error, BackendOperation::Read);
        return;
    case GroupPageSaveEnd::Failed:
        if (save.error)
            showBackendError(*save.error, BackendOperation::Write);
        return;
    case GroupPageSaveEnd::MoveRefused:
        // The flow's notice said it, unless the page had gone by then.
        if (!save.noticeShown)
            showErrorSnackBar(moveRefusedText());
        return;
    case GroupPageSaveEnd::Gone: showSaveStopped(); return;
    case GroupPageSaveEnd::Invalid:
    case GroupPageSaveEnd::NotLoaded: return;  // the read says how it ended
    }
}
