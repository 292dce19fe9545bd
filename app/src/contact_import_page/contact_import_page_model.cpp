#include "contact_import_page/contact_import_page_model.h"

#include "auth/supabase_auth/supabase_user.h"
#include "backend/api_requests/api_calls.h"
#include "components/flow/backend_errors.h"
#include "components/forms/contact/contact_form_logic.h"
#include "contact_import_page/contact_import_logic.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

// The coroutine rules of tessaro/widgets/async_action.h hold here: every awaited
// call takes locals only, and its task is made in a statement of its own.

using namespace contactimport;

ContactImportPageModel::ContactImportPageModel()
{
    uploadedLocalFile.bytes = QByteArray();
}

void ContactImportPageModel::initState(QWidget *)
{
    fileNameTextControllerValidator = [](QWidget *, const QString &text) { return validateFileName(text); };
}

std::optional<QString> ContactImportPageModel::validateFileName(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("6tcibbw0"));
    return std::nullopt;
}

ImportRunRequest ContactImportPageModel::runRequest() const
{
    ImportRunRequest request;
    if (acceptedFile)
        request.items = acceptedFile->items;
    request.bookId = bookDropDownValue;
    if (assignGroupSwitchValue)
        request.groupId = groupDropDownValue;
    request.avatarUrl = defaultAvatarUrl();
    return request;
}

void ContactImportPageModel::setGroups(const QList<GroupRow> &rows)
{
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
    return [column, value](PostgrestQuery q) { return eqOrNull(q, column, value); };
}

// The picked file as the endpoint gets it: named by its storage path's last piece
// (the pick time and the extension), not by the name the user saw.
std::optional<TzUploadedFile> uploadedFileOf(const QList<SelectedFile> &picked)
{
    QList<TzUploadedFile> made;
    for (const SelectedFile &file : picked)
        if (!file.failure)
            made.append(file.toUploadedFile());
    if (made.size() != picked.size() || made.isEmpty())
        return std::nullopt;
    return made.first();
}

}  // namespace

QCoro::Task<FileCheckEnd> runFileCheck(QPointer<ContactImportPageWidget> page)
{
    if (!page)
        co_return FileCheckEnd::Gone;
    if (page->model()->importRunning)
        co_return FileCheckEnd::Ignored;
    auto picking = selectFiles();
    const auto picked = co_await std::move(picking);
    if (!page)
        co_return FileCheckEnd::Gone;
    ContactImportPageModel *model = page->model();
    // "Uploading file..." stays while the endpoint checks a newly picked file;
    // "Success!" only follows when the endpoint took it.
    const bool newPick = picked.has_value();
    if (newPick) {
        showUploadMessage(tzText(QStringLiteral("az60qdfr")), true);
        const auto file = uploadedFileOf(*picked);
        if (!file) {
            hideCurrentSnackBar();
            showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
            co_return FileCheckEnd::Unreadable;
        }
        if (file->bytes.value_or(QByteArray()).isEmpty()) {
            // Nothing to send; the file held before (if any) stays the one a
            // cancelled pick sends again.
            hideCurrentSnackBar();
            showErrorSnackBar(emptyFileText());
            co_return FileCheckEnd::Empty;
        }
        model->uploadedLocalFile = *file;
    }
    if (model->uploadedLocalFile.bytes.value_or(QByteArray()).isEmpty())
        co_return FileCheckEnd::NoFile;

    const TzUploadedFile sent = model->uploadedLocalFile;
    auto call = ImportContactsApiCallCall::call(sent);
    const ApiCallResponse response = co_await std::move(call);
    if (newPick)
        hideCurrentSnackBar();
    if (!page)
        co_return FileCheckEnd::Gone;
    model = page->model();
    model->importResponse = response;
    const CheckAnswer answer = judgeAnswer(response, sent.name.value_or(QString()));
    if (answer.verdict == CheckVerdict::Accepted) {
        if (newPick)
            showUploadMessage(tzText(QStringLiteral("gncu8cz1")));
        model->acceptedFile = AcceptedImportFile{answer.filename, answer.items};
        model->instructionText = acceptedInstruction(answer.items.size());
        page->showAcceptedFile();
        co_return FileCheckEnd::Accepted;
    }
    const bool rejected = answer.verdict == CheckVerdict::Rejected;
    const QString title = rejected ? rejectionTitle() : dialogTitle();
    const QString text = rejected ? answer.message : checkFailedText();
    auto notice = showNotice(title, text);
    co_await std::move(notice);
    if (!page)
        co_return FileCheckEnd::Gone;
    co_return rejected ? FileCheckEnd::Rejected : FileCheckEnd::Failed;
}

QCoro::Task<BooksLoadEnd> runBooksLoad(QPointer<ContactImportPageWidget> page)
{
    if (!page)
        co_return BooksLoadEnd::Gone;
    auto query = BookTable().queryRows(byColumn(QStringLiteral("user_id"), QJsonValue(currentUserUid())));
    const auto rows = co_await std::move(query);
    if (!page)
        co_return BooksLoadEnd::Gone;
    ContactImportPageModel *model = page->model();
    if (!readSucceeded(rows)) {
        model->bookRows = QList<BookRow>();
        page->showBooks();
        co_return BooksLoadEnd::Failed;
    }
    model->bookRows = *rows;
    if (!model->bookDropDownValue && !rows->isEmpty())
        model->bookDropDownValue = rows->first().id();
    page->showBooks();
    co_return BooksLoadEnd::Loaded;
}

QCoro::Task<GroupsLoadEnd> runGroupsLoad(QPointer<ContactImportPageWidget> page, bool afterBookChange)
{
    if (!page)
        co_return GroupsLoadEnd::Gone;
    const std::optional<qint64> book = page->model()->bookDropDownValue;
    const QJsonValue bookValue = book ? QJsonValue(*book) : QJsonValue();
    auto query = GroupTable().queryRows(byColumn(QStringLiteral("book_id"), bookValue));
    const auto rows = co_await std::move(query);
    if (!page)
        co_return GroupsLoadEnd::Gone;
    ContactImportPageModel *model = page->model();
    if (!readSucceeded(rows))
        co_return GroupsLoadEnd::Failed;
    // The user chose another book (or turned the switch off) meanwhile.
    if (model->bookDropDownValue != book || !model->assignGroupSwitchValue)
        co_return GroupsLoadEnd::Outdated;
    (afterBookChange ? model->bookChangeGroupRows : model->bookGroupRows) = *rows;
    model->setGroups(*rows);
    page->showGroups();
    co_return GroupsLoadEnd::Loaded;
}

QCoro::Task<ImportPressEnd> runImportPress(QPointer<ContactImportPageWidget> page)
{
    if (!page)
        co_return ImportPressEnd::Gone;
    if (!page->validateForm())
        co_return ImportPressEnd::Invalid;
    ContactImportPageModel *model = page->model();
    if (!model->bookDropDownValue) {
        // No book chosen: the opening's read of the books failed (read them again,
        // and the next Import goes into the book then shown) or the user owns none.
        auto again = runBooksLoad(page);
        const BooksLoadEnd read = co_await std::move(again);
        if (!page)
            co_return ImportPressEnd::Gone;
        if (read == BooksLoadEnd::Loaded && !page->model()->bookDropDownValue)
            showErrorSnackBar(contactform::noOwnBookText());
        co_return ImportPressEnd::NoBook;
    }
    const ImportRunRequest request = model->runRequest();
    model->importRunning = true;
    auto run = runImport(request, QPointer<QObject>(page.data()));
    const ImportRunResult result = co_await std::move(run);
    if (!page)
        co_return ImportPressEnd::Gone;
    page->model()->importRunning = false;
    page->importFinished(result);
    co_return ImportPressEnd::Finished;
}
