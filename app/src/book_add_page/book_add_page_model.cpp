/*
 * Runs the add-book save and reports how it ended. runBookAdd refuses the password marker before
 * any backend call, then checks the name among the user's own books and stops if the page closed
 * during that read. Otherwise it makes one saveBook call and maps its outcome onto a BookAddEnd.
 * tellBookAdd turns each end into snack bars, and for a saved book also records the write and
 * pushes the contact list. Ends that are never set explicitly stay at the header's default,
 * Failed.
 */
#include "book_add_page/book_add_page_model.h"

#include "components/forms/book/book_save.h"
#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

void BookAddPageModel::initState(QWidget *)
{
    // The widget argument is ignored, so the field's rule is exactly validateBookName's.
    bookNameTextControllerValidator = [](QWidget *, const QString &t) { return validateBookName(t); };
    passwordVisibility = false;
}

void BookAddPageModel::dispose() { forgetFields(); }

std::optional<QString> BookAddPageModel::validateBookName(const QString &text)
{
    // Only the empty string is refused; nothing is trimmed, so a name of blanks such as "  "
    // passes.
    if (text.isEmpty())
        return tzText(QStringLiteral("2kq88fsx"));
    return std::nullopt;
}

QString bookAddedText() { return tzVariableText(QStringLiteral("Book has been added"), QStringLiteral("Książka została dodana")); }

QString bookAddNameTakenText()
{
    return tzVariableText(QStringLiteral("book with this name already exists"),
                          QStringLiteral("Książka z taką nazwą już istnieje"));
}

QCoro::Task<BookAddResult> runBookAdd(PageGuard page, BookAddValues values, QString userId)
{
    BookAddResult result;
    // Exact comparison before anything is sent, so a refused marker costs no backend call.
    if (values.password == book_save::passwordMarker()) {
        result.end = BookAddEnd::MarkerRefused;
        co_return result;
    }
    auto check = book_save::booksNamed(userId, values.name);
    const auto named = co_await std::move(check);
    // Checked only here, after the read returns; a page closed during the read ends Gone with
    // nothing written.
    if (page.gone()) {
        result.end = BookAddEnd::Gone;
        co_return result;
    }
    // The read failed: end stays the default Failed, and errorOperation is set to Read so
    // tellBookAdd reports the read rather than a write.
    if (!named) {
        result.error = named.error();
        result.errorOperation = BackendOperation::Read;
        co_return result;
    }
    // Kept even when empty, so applySave replaces rows left over from an earlier duplicate with an
    // empty list.
    result.duplicateNameRows = *named;
    if (!named->isEmpty()) {
        result.end = BookAddEnd::NameTaken;
        co_return result;
    }

    book_save::BookFields fields;
    fields.name = values.name;
    fields.description = values.description;
    fields.shared = values.shared;
    fields.isDefault = values.isDefault;
    fields.active = values.active;
    // Written as typed, also while Shared is off; the backend keeps only its hash.
    fields.password = values.password;
    auto save = book_save::saveBook(std::nullopt, fields);
    const book_save::SaveResult saved = co_await std::move(save);
    // The write's end is told even when the page has gone meanwhile.
    switch (saved.outcome) {
    case book_save::SaveOutcome::Saved:
        result.end = BookAddEnd::Saved;
        break;
    case book_save::SaveOutcome::NameTaken:
        // Another save took the name after the check.
        result.end = BookAddEnd::NameTaken;
        break;
    // No row stored: end stays Failed, and tellBookAdd shows NothingChanged for a write.
    case book_save::SaveOutcome::NotFound:
        result.nothingChanged = true;
        break;
    // errorOperation keeps its default, Write.
    case book_save::SaveOutcome::Failed:
        result.error = saved.error;
        break;
    }
    co_return result;
}

void tellBookAdd(const BookAddResult &result)
{
    switch (result.end) {
    case BookAddEnd::MarkerRefused:
        showErrorSnackBar(book_save::passwordMarkerRefusedText());
        break;
    case BookAddEnd::NameTaken:
        showErrorSnackBar(bookAddNameTakenText());
        break;
    case BookAddEnd::Saved:
        // The write is noted first, then the contact list is pushed and the success snack bar
        // shown over it.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(bookAddedText());
        break;
    case BookAddEnd::Failed:
        if (result.error)
            showBackendError(*result.error, result.errorOperation);
        else if (result.nothingChanged)
            showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        break;
    case BookAddEnd::Gone:
        showSaveStopped();
        break;
    }
}
