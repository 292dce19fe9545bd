/*
 * Holds the import screen's state and runs its flows as coroutines: the file check (pick a file,
 * send it to the endpoint, judge the answer), the reads of the user's books and of a book's
 * groups, and the Import press. Each run* function works on a draft copied from the model at the
 * press and returns a plain result, so no coroutine touches the model. Those results carry what
 * the model's take* methods and the matching tell* functions need. After each await the runs check
 * page.gone() and end as Gone when the page has closed.
 */
#include "contact_import_page/contact_import_page_model.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/api_requests/api_calls.h"
#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/forms/contact/contact_form_logic.h"
#include "contact_import_page/contact_import_logic.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

// Coroutines here keep the rules of tessaro/widgets/async_action.h.

using namespace contactimport;

ContactImportPageModel::ContactImportPageModel()
{
    // The held file starts with empty bytes; runFileCheck treats empty and unset bytes alike, so a
    // first cancelled pick ends as NoFile.
    uploadedLocalFile.bytes = QByteArray();
}

void ContactImportPageModel::initState(QWidget *)
{
    // The widget argument is ignored; the rule sits in the static validateFileName so it can be
    // checked without a screen.
    fileNameTextControllerValidator = [](QWidget *, const QString &text) { return validateFileName(text); };
}

std::optional<QString> ContactImportPageModel::validateFileName(const QString &text)
{
    // Only a fully empty text fails; a text of spaces passes.
    if (text.isEmpty())
        return tzText(QStringLiteral("6tcibbw0"));
    return std::nullopt;
}

ImportDraft ContactImportPageModel::importDraft(bool formValid) const
{
    ImportDraft draft;
    draft.formValid = formValid;
    ImportRunRequest &request = draft.request;
    // Without an accepted file, request.items keeps ImportRunRequest's default.
    if (acceptedFile)
        request.items = acceptedFile->items;
    request.bookId = bookDropDownValue;
    // A group chosen earlier stays in the model while the switch is off, but it is not sent then.
    if (assignGroupSwitchValue)
        request.groupId = groupDropDownValue;
    request.avatarUrl = defaultAvatarUrl();
    return draft;
}

// Copies the held file into the draft, so a cancelled pick can send it again even if the model
// changes during the check.
FileCheckDraft ContactImportPageModel::checkDraft() const { return FileCheckDraft{importRunning, uploadedLocalFile}; }

void ContactImportPageModel::takeCheck(const FileCheck &check)
{
    // Each part is taken only when the check brought it: a rejected check still replaces the held
    // file and the response, but not acceptedFile or the instruction.
    if (check.held)
        uploadedLocalFile = *check.held;
    if (check.response)
        importResponse = check.response;
    if (check.accepted) {
        acceptedFile = check.accepted;
        instructionText = acceptedInstruction(check.accepted->items.size());
    }
}

void ContactImportPageModel::takeBooks(const BooksLoad &load)
{
    bookRows = load.rows;
    // The first book is chosen only after a successful read that has rows, and only when none is
    // chosen yet, so a choice the user made survives a reload.
    if (load.end == BooksLoadEnd::Loaded && !bookDropDownValue && !load.rows.isEmpty())
        bookDropDownValue = load.rows.first().id();
}

GroupsLoadEnd ContactImportPageModel::takeGroups(const GroupsLoad &load, bool afterBookChange)
{
    // Failed and Gone go back unchanged and no rows are taken.
    if (load.end != GroupsLoadEnd::Loaded)
        return load.end;
    // The user chose another book (or turned the switch off) meanwhile.
    if (bookDropDownValue != load.bookId || !assignGroupSwitchValue)
        return GroupsLoadEnd::Outdated;
    (afterBookChange ? bookChangeGroupRows : bookGroupRows) = load.rows;
    setGroups(load.rows);
    return GroupsLoadEnd::Loaded;
}

void ContactImportPageModel::setGroups(const QList<GroupRow> &rows)
{
    // The two lists run in parallel: groupNames[i] is the name of groupIds[i].
    groupIds.clear();
    groupNames.clear();
    for (const GroupRow &row : rows) {
        groupIds.append(row.id());
        groupNames.append(row.name());
    }
}

namespace {

QueryFn byColumn(const QString &column, const QJsonValue &value)
{
    // The column and the value are captured by copy, so the filter stays valid after the caller's
    // arguments are gone.
    return [column, value](PostgrestQuery q) { return eqOrNull(q, column, value); };
}

// The picked file as the endpoint gets it: named by its storage path's last piece
// (the pick time and the extension), not by the name the user saw.
std::optional<TzUploadedFile> uploadedFileOf(const QList<SelectedFile> &picked)
{
    // Nothing is returned if any pick failed or nothing was picked. For example, with 2 files
    // picked and 1 failed, made has 1 entry, which is not 2, so the result is nullopt. With
    // several good picks only the first is sent.
    QList<TzUploadedFile> made;
    for (const SelectedFile &file : picked)
        if (!file.failure)
            made.append(file.toUploadedFile());
    if (made.size() != picked.size() || made.isEmpty())
        return std::nullopt;
    return made.first();
}

}  // namespace

namespace {
FileCheck checkEnded(FileCheckEnd end, bool newPick = false)
{
    FileCheck check;
    check.end = end;
    check.newPick = newPick;
    return check;
}
}  // namespace

QCoro::Task<FileCheck> runFileCheck(PageGuard page, FileCheckDraft draft)
{
    if (page.gone())
        co_return checkEnded(FileCheckEnd::Gone);
    // While an import runs, the check ends before any file dialog opens.
    if (draft.importRunning)
        co_return checkEnded(FileCheckEnd::Ignored);
    auto picking = selectFiles();
    // An unset result means the pick was cancelled: newPick stays false and the held file is sent
    // again.
    const auto picked = co_await std::move(picking);
    if (page.gone())
        co_return checkEnded(FileCheckEnd::Gone);
    // "Uploading file..." stays while the endpoint checks a newly picked file:
    // it is what the user sees during the wait, so it shows and goes here, where
    // the wait is. "Success!" only follows when the endpoint took it, told by
    // tellCheckEnd.
    FileCheck check = checkEnded(FileCheckEnd::Gone, picked.has_value());
    TzUploadedFile sent = draft.held;
    if (check.newPick) {
        showUploadMessage(tzText(QStringLiteral("az60qdfr")), true);
        const auto file = uploadedFileOf(*picked);
        if (!file) {
            hideCurrentSnackBar();
            check.end = FileCheckEnd::Unreadable;
            co_return check;
        }
        // check.held stays unset here, so the model keeps the file it held before.
        if (file->bytes.value_or(QByteArray()).isEmpty()) {
            // Nothing to send; the file held before (if any) stays the one a
            // cancelled pick sends again.
            hideCurrentSnackBar();
            check.end = FileCheckEnd::Empty;
            co_return check;
        }
        sent = *file;
        check.held = sent;
    }
    // A cancelled pick with no earlier file ends here without a call to the endpoint.
    if (sent.bytes.value_or(QByteArray()).isEmpty()) {
        check.end = FileCheckEnd::NoFile;
        co_return check;
    }

    auto call = ImportContactsApiCallCall::call(sent, TzLanguage::instance().language());
    const ApiCallResponse response = co_await std::move(call);
    // The snack bar is hidden only when this run showed it, that is, for a new pick.
    if (check.newPick)
        hideCurrentSnackBar();
    if (page.gone())
        co_return checkEnded(FileCheckEnd::Gone);
    check.response = response;
    // The sent name is what the answer falls back to when the endpoint reports no file name.
    const CheckAnswer answer = judgeAnswer(response, sent.name.value_or(QString()));
    if (answer.verdict == CheckVerdict::Accepted) {
        check.accepted = AcceptedImportFile{answer.filename, answer.items};
        check.end = FileCheckEnd::Accepted;
        co_return check;
    }
    const bool rejected = answer.verdict == CheckVerdict::Rejected;
    // A rejection shows the endpoint's own message under rejectionTitle; a failure shows a general
    // text under dialogTitle.
    const QString title = rejected ? rejectionTitle() : dialogTitle();
    const QString text = rejected ? answer.message : checkFailedText();
    auto notice = showNotice(title, text);
    // The check ends only after the notice closes, so the page may have gone meanwhile and is
    // checked again.
    co_await std::move(notice);
    if (page.gone())
        co_return checkEnded(FileCheckEnd::Gone);
    check.end = rejected ? FileCheckEnd::Rejected : FileCheckEnd::Failed;
    co_return check;
}

QCoro::Task<BooksLoad> runBooksLoad(PageGuard page)
{
    if (page.gone())
        co_return BooksLoad{BooksLoadEnd::Gone, {}, std::nullopt};
    auto query = BookTable().queryRows(byColumn(QStringLiteral("user_id"), QJsonValue(currentUserUid())));
    const auto rows = co_await std::move(query);
    if (page.gone())
        co_return BooksLoad{BooksLoadEnd::Gone, {}, std::nullopt};
    if (!rows)
        co_return BooksLoad{BooksLoadEnd::Failed, {}, rows.error()};
    co_return BooksLoad{BooksLoadEnd::Loaded, *rows, std::nullopt};
}

QCoro::Task<GroupsLoad> runGroupsLoad(PageGuard page, std::optional<qint64> bookId)
{
    if (page.gone())
        co_return GroupsLoad{GroupsLoadEnd::Gone, bookId, {}, std::nullopt};
    // With no book chosen, the filter value is a JSON null.
    const QJsonValue bookValue = bookId ? QJsonValue(*bookId) : QJsonValue();
    auto query = GroupTable().queryRows(byColumn(QStringLiteral("book_id"), bookValue));
    const auto rows = co_await std::move(query);
    if (page.gone())
        co_return GroupsLoad{GroupsLoadEnd::Gone, bookId, {}, std::nullopt};
    if (!rows)
        co_return GroupsLoad{GroupsLoadEnd::Failed, bookId, {}, rows.error()};
    co_return GroupsLoad{GroupsLoadEnd::Loaded, bookId, *rows, std::nullopt};
}

QCoro::Task<ImportPress> runImportPress(PageGuard page, ImportDraft draft)
{
    if (page.gone())
        co_return ImportPress{ImportPressEnd::Gone, {}, {}};
    if (!draft.formValid)
        co_return ImportPress{ImportPressEnd::Invalid, {}, {}};
    // With no book, nothing is imported: the books are read again and returned with NoBook for the
    // screen to take.
    if (!draft.request.bookId) {
        // No book chosen: the opening's read of the books failed (read them again,
        // and the next Import goes into the book then shown) or the user owns none.
        auto again = runBooksLoad(page);
        BooksLoad read = co_await std::move(again);
        if (page.gone())
            co_return ImportPress{ImportPressEnd::Gone, {}, {}};
        co_return ImportPress{ImportPressEnd::NoBook, std::move(read), {}};
    }
    auto run = runImport(page, std::move(draft.request));
    ImportRunResult result = co_await std::move(run);
    // The run's end is told even when the page has gone meanwhile.
    co_return ImportPress{ImportPressEnd::Finished, {}, std::move(result)};
}

void tellCheckEnd(const FileCheck &check)
{
    // Rejected and Failed were already told by the notice in runFileCheck. Ignored, NoFile and
    // Gone say nothing, and neither does an accepted file that was sent again after a cancelled
    // pick.
    if (check.end == FileCheckEnd::Unreadable)
        showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
    else if (check.end == FileCheckEnd::Empty)
        showErrorSnackBar(emptyFileText());
    else if (check.end == FileCheckEnd::Accepted && check.newPick)
        showUploadMessage(tzText(QStringLiteral("gncu8cz1")));
}

void tellBooksLoad(const BooksLoad &load)
{
    // A failure is shown only when it carries an error.
    if (load.end == BooksLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void tellGroupsLoad(const GroupsLoad &load)
{
    if (load.end == GroupsLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void tellPressEnd(const ImportPress &press)
{
    // Gone comes only from the checks before the run starts; a finished run is told below even
    // after the page has gone.
    if (press.end == ImportPressEnd::Gone) {
        showSaveStopped();
        return;
    }
    if (press.books)
        tellBooksLoad(*press.books);
    // Pressed with no book chosen, the books read again: none of the user's own.
    if (press.books && press.books->end == BooksLoadEnd::Loaded && press.books->rows.isEmpty())
        showErrorSnackBar(contactform::noOwnBookText());
    if (press.run)
        tellImportEnd(*press.run);
}
