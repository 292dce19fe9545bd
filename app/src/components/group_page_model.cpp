/*
 * Holds the state of the group add and edit screen and the coroutines that load and save it.
 * runGroupLoad reads the group named by the app state's groupID and fills the fields, switch and
 * book through takeGroup. runGroupBooksLoad and fetchBooks bring the user's own books, which
 * takeBooks turns into the book drop-down's controller. runGroupSave validates, fetches the books
 * if they have not come yet, checks that the chosen book is one on offer, then saves a GroupDraft
 * built from the fields. Each flow checks its QPointer after every await and reports Gone when the
 * page was destroyed.
 */
#include "components/group_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/group_page_widget.h"
#include "components/group_tag_snack_bars.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/utils/utils.h"

#include <QTimer>

using namespace group_screens;

namespace {

// Puts the caret at the end of the field's text after the next frame.
void caretToEndLater(TzTextField *field)
{
    QPointer<TzTextField> f(field);
    // The field is the timer's context, so the call is dropped if the field is destroyed before
    // the next event-loop turn.
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
}

}  // namespace

void GroupPageModel::initState(QWidget *)
{
    const GroupScreenKind k = kind;
    // The kind is copied into the validator, so it does not read the model later.
    groupNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
    // A new group starts active.
    activeSwitchValue = true;
}

void GroupPageModel::dispose()
{
    groupNameField.clear();
    groupDescriptionField.clear();
}

std::optional<QString> GroupPageModel::validateName(GroupScreenKind kind, const QString &text)
{
    // Only emptiness is checked: any non-empty name passes, and the message depends on whether the
    // screen adds or edits.
    if (!text.isEmpty())
        return std::nullopt;
    return tzText(kind == GroupScreenKind::Add ? QStringLiteral("u8ih3qhn") : QStringLiteral("c8p9jl2o"));
}

bool GroupPageModel::takeBooks(QList<BookRow> books, int handedBookId)
{
    // The rows are always replaced. The controller is made only once; later calls return false and
    // leave the chosen book as it is.
    bookRows = std::move(books);
    if (bookDropDownValueController)
        return false;
    // A value already chosen is kept. Otherwise Add starts from the handed book and edit starts
    // from the loaded group's book, which is empty if the group has not loaded yet; takeGroup sets
    // it later.
    if (!bookDropDownValue) {
        if (kind == GroupScreenKind::Add)
            bookDropDownValue = handedBookId;
        else
            bookDropDownValue = storedBookId();
    }
    bookDropDownValueController = std::make_unique<FormFieldController<qint64>>(bookDropDownValue);
    // Every change of the controller, by a pick or by the loader, is the chosen book.
    FormFieldController<qint64> *controller = bookDropDownValueController.get();
    // Mirrors the controller's value into bookDropDownValue, which draft and runGroupSave read.
    QObject::connect(controller, &FormFieldControllerBase::changed, controller,
                     [this, controller] { bookDropDownValue = controller->value(); });
    return true;
}

void GroupPageModel::takeGroup(const GroupRow &row)
{
    // Fields not created yet are skipped. A missing description becomes empty text.
    if (groupNameField) {
        groupNameField->setText(row.name());
        caretToEndLater(groupNameField);
    }
    if (groupDescriptionField) {
        groupDescriptionField->setText(row.description().value_or(QString()));
        caretToEndLater(groupDescriptionField);
    }
    activeSwitchValue = row.active();
    // Without a controller yet, the book list's first answer starts it with the
    // group's book (takeBooks).
    if (bookDropDownValueController)
        bookDropDownValueController->setValue(row.bookId());
}

QString GroupPageModel::editHeading() const
{
    // Uses the first row's name, or "name" when there is no row or the name is empty, passed to
    // maybeHandleOverflow with 15.
    const QString name = groupRows && !groupRows->isEmpty() ? groupRows->first().name() : QString();
    return maybeHandleOverflow(name.isEmpty() ? QStringLiteral("name") : name, 15);
}

std::optional<qint64> GroupPageModel::storedBookId() const
{
    if (!groupRows || groupRows->isEmpty())
        return std::nullopt;
    return groupRows->first().bookId();
}

GroupDraft GroupPageModel::draft(qint64 groupId) const
{
    GroupDraft d;
    d.kind = kind;
    d.groupId = groupId;
    d.storedBookId = storedBookId();
    // Missing fields give empty text, no book gives 0 and an unset switch counts as active;
    // storedBookId carries the book the group had when it was read.
    d.name = groupNameField ? groupNameField->text() : QString();
    d.description = groupDescriptionField ? groupDescriptionField->text() : QString();
    d.bookId = bookDropDownValue.value_or(0);
    d.active = activeSwitchValue.value_or(true);
    return d;
}

// ---- Flows ---------------------------------------------------------------------

namespace {

// Reads the own books and hands them to the page; false when the read failed
// (an error snack bar says so) or the page is gone.
QCoro::Task<bool> fetchBooks(QPointer<GroupPageWidget> page)
{
    const auto books = co_await loadOwnBooks(currentUserUid());
    // The page check comes before the error check, so no snack bar is shown for a page that is
    // gone.
    if (!page)
        co_return false;
    if (!books) {
        group_tag::showErrorSnackBar(booksFailedText(books.error()));
        co_return false;
    }
    safeSetState(page, [&] {
        // The handed book id from the app state matters only for Add; takeBooks ignores it
        // otherwise.
        page->model()->takeBooks(*books, TzAppState::instance().bookID);
        page->showBooks();
    });
    co_return true;
}

}  // namespace

QCoro::Task<GroupPageLoadEnd> runGroupBooksLoad(QPointer<GroupPageWidget> page)
{
    const bool ok = co_await fetchBooks(page);
    // This check overrides the fetch's false, because fetchBooks also returns false for a page
    // that is gone.
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    co_return ok ? GroupPageLoadEnd::Loaded : GroupPageLoadEnd::Failed;
}

QCoro::Task<GroupPageLoadEnd> runGroupLoad(QPointer<GroupPageWidget> page)
{
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    const int groupId = TzAppState::instance().groupID;
    // A groupID of 0 means no group is chosen: the screen goes to the contact list without reading
    // anything.
    if (groupId == 0) {
        pushNamed(QStringLiteral("contactListPage"));
        co_return GroupPageLoadEnd::NoGroup;
    }
    const GroupLoad load = co_await loadGroup(groupId);
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    // A failed read shows an error and leaves the model untouched.
    if (load.end == GroupLoadEnd::Failed) {
        group_tag::showErrorSnackBar(loadFailedText(*load.error));
        co_return GroupPageLoadEnd::Failed;
    }
    GroupPageModel *model = page->model();
    // The rows are stored for every end that did not fail, so editHeading and storedBookId see
    // them. Any other end shows the page unfilled as Missing.
    model->groupRows = load.rows;
    if (load.end != GroupLoadEnd::Loaded) {
        safeSetState(page, [&] { page->showModel(); });
        co_return GroupPageLoadEnd::Missing;
    }
    safeSetState(page, [&] {
        model->takeGroup(load.row());
        page->showModel();
    });
    co_return GroupPageLoadEnd::Loaded;
}

namespace {

GroupPageSaveEnd pageEnd(GroupSaveEnd end)
{
    // The mapping is one to one; Failed, and any value not listed, ends as Failed.
    switch (end) {
    case GroupSaveEnd::Saved: return GroupPageSaveEnd::Saved;
    case GroupSaveEnd::NameTaken: return GroupPageSaveEnd::NameTaken;
    case GroupSaveEnd::MoveRefused: return GroupPageSaveEnd::MoveRefused;
    case GroupSaveEnd::NotChanged: return GroupPageSaveEnd::NotChanged;
    case GroupSaveEnd::Failed: break;
    }
    return GroupPageSaveEnd::Failed;
}

}  // namespace

QCoro::Task<GroupPageSaveEnd> runGroupSave(QPointer<GroupPageWidget> page)
{
    if (!page)
        co_return GroupPageSaveEnd::Gone;
    GroupPageModel *model = page->model();
    // A missing form key counts as invalid, the same as a failed validation.
    if (!model->formKey || !model->formKey->validate())
        co_return GroupPageSaveEnd::Invalid;
    if (!model->bookRows) {
        // Pressed before the list arrived: the book can only be checked against it.
        const bool ok = co_await fetchBooks(page);
        if (!page)
            co_return GroupPageSaveEnd::Gone;
        if (!ok)
            co_return GroupPageSaveEnd::BooksFailed;
        // The model is taken again from the page after the await, rather than keeping the pointer
        // from before it.
        model = page->model();
    }
    // A chosen book not in the list, or none, stops the save with an error snack bar.
    if (!isOfferedBook(*model->bookRows, model->bookDropDownValue)) {
        group_tag::showErrorSnackBar(chooseBookText());
        co_return GroupPageSaveEnd::NoBook;
    }
    // The kind is copied before the save, so the texts after it do not read the model.
    const GroupScreenKind kind = model->kind;
    const GroupSave saved = co_await saveGroup(model->draft(TzAppState::instance().groupID));
    if (!page)
        co_return GroupPageSaveEnd::Gone;
    switch (saved.end) {
    case GroupSaveEnd::Saved:
        // On Saved the screen navigates first, then shows the success snack bar. MoveRefused waits
        // until the notice is closed.
        pushNamed(QStringLiteral("contactListPage"));
        group_tag::showSuccessSnackBar(savedText(kind));
        break;
    case GroupSaveEnd::NameTaken: group_tag::showErrorSnackBar(nameTakenText()); break;
    case GroupSaveEnd::MoveRefused:
        co_await showNotice(moveRefusedTitle(), moveRefusedText());
        break;
    case GroupSaveEnd::NotChanged: group_tag::showErrorSnackBar(notChangedText()); break;
    case GroupSaveEnd::Failed: group_tag::showErrorSnackBar(saveFailedText(kind, *saved.error)); break;
    }
    // Every end, saved or not, gets a state refresh through an empty update.
    safeSetState(page, [] {});
    co_return pageEnd(saved.end);
}
