#include "components/forms/group/group_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/forms/group/group_page_widget.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

#include <QTimer>

using namespace group_screens;

namespace {

// Puts the caret at the end of the field's text after the next frame.
void caretToEndLater(TzTextField *field)
{
    QPointer<TzTextField> f(field);
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
}

}  // namespace

void GroupPageModel::initState(QWidget *)
{
    const GroupScreenKind k = kind;
    groupNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
    activeSwitchValue = true;
}

void GroupPageModel::dispose()
{
    groupNameField.clear();
    groupDescriptionField.clear();
}

std::optional<QString> GroupPageModel::validateName(GroupScreenKind kind, const QString &text)
{
    if (!text.isEmpty())
        return std::nullopt;
    return tzText(kind == GroupScreenKind::Add ? QStringLiteral("u8ih3qhn") : QStringLiteral("c8p9jl2o"));
}

bool GroupPageModel::takeBooks(QList<BookRow> books, qint64 handedBookId)
{
    bookRows = std::move(books);
    if (bookDropDownValueController)
        return false;
    if (!bookDropDownValue) {
        if (kind == GroupScreenKind::Add)
            bookDropDownValue = handedBookId;
        else
            bookDropDownValue = storedBookId();
    }
    bookDropDownValueController = std::make_unique<FormFieldController<qint64>>(bookDropDownValue);
    // Every change of the controller, by a pick or by the loader, is the chosen book.
    FormFieldController<qint64> *controller = bookDropDownValueController.get();
    QObject::connect(controller, &FormFieldControllerBase::changed, controller,
                     [this, controller] { bookDropDownValue = controller->value(); });
    return true;
}

void GroupPageModel::takeGroup(const GroupRow &row)
{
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

QString GroupPageModel::storedName() const
{
    return groupRows && !groupRows->isEmpty() ? groupRows->first().name() : QString();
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
    d.name = groupNameField ? groupNameField->text() : QString();
    d.description = groupDescriptionField ? groupDescriptionField->text() : QString();
    d.bookId = bookDropDownValue.value_or(0);
    d.active = activeSwitchValue.value_or(true);
    return d;
}

// ---- Flows ---------------------------------------------------------------------

namespace {

// Reads the own books and hands them to the page; false when the read failed
// (the error snack bar says so) or the page is gone.
QCoro::Task<bool> fetchBooks(QPointer<GroupPageWidget> page)
{
    auto query = loadOwnBooks(currentUserUid());
    const auto books = co_await std::move(query);
    if (!page || !readSucceeded(books))
        co_return false;
    safeSetState(page, [&] {
        page->model()->takeBooks(*books, TzAppState::instance().bookID);
        page->showBooks();
    });
    co_return true;
}

}  // namespace

QCoro::Task<GroupPageLoadEnd> runGroupBooksLoad(QPointer<GroupPageWidget> page)
{
    auto fetch = fetchBooks(page);
    const bool ok = co_await std::move(fetch);
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    co_return ok ? GroupPageLoadEnd::Loaded : GroupPageLoadEnd::Failed;
}

QCoro::Task<GroupPageLoadEnd> runGroupLoad(QPointer<GroupPageWidget> page)
{
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    const qint64 groupId = TzAppState::instance().groupID;
    if (groupId == 0) {
        pushScreen(QStringLiteral("contactListPage"));
        co_return GroupPageLoadEnd::NoGroup;
    }
    auto query = loadGroup(groupId);
    const GroupLoad load = co_await std::move(query);
    if (!page)
        co_return GroupPageLoadEnd::Gone;
    if (load.end == GroupLoadEnd::Failed) {
        showBackendError(*load.error, BackendOperation::Read);
        co_return GroupPageLoadEnd::Failed;
    }
    GroupPageModel *model = page->model();
    model->groupRows = load.rows;
    const bool found = load.end == GroupLoadEnd::Loaded;
    safeSetState(page, [&] {
        if (found)
            model->takeGroup(load.row());
        page->showModel();
    });
    co_return found ? GroupPageLoadEnd::Loaded : GroupPageLoadEnd::Missing;
}

namespace {

// How a save ended, told to the user (all but the move refusal, which is a
// notice the flow awaits).
GroupPageSaveEnd reportSave(GroupScreenKind kind, const GroupSave &saved)
{
    switch (saved.end) {
    case GroupSaveEnd::Saved:
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(savedText(kind));
        return GroupPageSaveEnd::Saved;
    case GroupSaveEnd::NameTaken:
        showErrorSnackBar(nameTakenText());
        return GroupPageSaveEnd::NameTaken;
    case GroupSaveEnd::MoveRefused: return GroupPageSaveEnd::MoveRefused;
    case GroupSaveEnd::NotChanged:
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        return GroupPageSaveEnd::NotChanged;
    case GroupSaveEnd::Gone: return GroupPageSaveEnd::Gone;
    case GroupSaveEnd::Failed: break;
    }
    showBackendError(*saved.error, BackendOperation::Write);
    return GroupPageSaveEnd::Failed;
}

}  // namespace

QCoro::Task<GroupPageSaveEnd> runGroupSave(QPointer<GroupPageWidget> page)
{
    if (!page)
        co_return GroupPageSaveEnd::Gone;
    if (!page->validateForm())
        co_return GroupPageSaveEnd::Invalid;
    if (!page->model()->bookRows) {
        // Pressed before the list arrived: the book can only be checked against it.
        auto fetch = fetchBooks(page);
        const bool ok = co_await std::move(fetch);
        if (!page)
            co_return GroupPageSaveEnd::Gone;
        if (!ok)
            co_return GroupPageSaveEnd::BooksFailed;
    }
    GroupPageModel *model = page->model();
    if (!isOfferedBook(*model->bookRows, model->bookDropDownValue)) {
        showErrorSnackBar(chooseBookText());
        co_return GroupPageSaveEnd::NoBook;
    }
    const GroupScreenKind kind = model->kind;
    auto save = saveGroup(PageGuard(page.data()), model->draft(TzAppState::instance().groupID));
    const GroupSave saved = co_await std::move(save);
    if (!page)
        co_return GroupPageSaveEnd::Gone;
    const GroupPageSaveEnd end = reportSave(kind, saved);
    if (end == GroupPageSaveEnd::MoveRefused) {
        auto notice = showNotice(moveRefusedTitle(), moveRefusedText());
        co_await std::move(notice);
    }
    safeSetState(page, [] {});
    co_return end;
}
