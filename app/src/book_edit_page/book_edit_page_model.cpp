/*
 * Loads one book of the signed-in user for the edit screen, turns the form into a save that writes
 * only what changed, and reports how each flow ended. BookEditPageModel fills its fields from the
 * row read and hands values() to runBookEditSave. runBookEditSave goes through toFields(), which
 * compares each value with the BookEditColumns snapshot of that row. Both flows are coroutines
 * returning a result that the screen passes to tellBookEditLoad or tellBookEditSave, which push
 * the contact list or show a snack bar. Nothing in the flows touches the UI themselves.
 */
#include "book_edit_page/book_edit_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/read_text.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

namespace {

// Filters on both the id and the owner, so a book of another account, even one shared with the
// user, comes back as no rows, like a missing book.
QueryFn ownBook(qint64 bookId, const QString &userId)
{
    return [bookId, userId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("id"), QJsonValue(bookId));
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId));
        return q;
    };
}

// A plain function that hands back the backend's task (the rules: tessaro/widgets/async_action.h).
QCoro::Task<supabase::Result<QList<BookRow>>> queryOwnBook(qint64 bookId, const QString &userId)
{
    return BookTable().queryRows(ownBook(bookId, userId));
}

void setFieldText(const QPointer<TzTextField> &field, const QString &text) { fillReadText(field, text); }

}  // namespace

// Snapshot of the row as loaded; null text columns become "", so a book with no description
// compares equal to an empty description field.
BookEditColumns BookEditColumns::of(const BookRow &book)
{
    BookEditColumns c;
    c.name = book.name();
    c.description = book.description().value_or(QString());
    c.shared = book.shared();
    c.isDefault = book.defaultField();
    c.active = book.active();
    c.shareUserDomain = book.shareUserDomain().value_or(QString());
    c.shareContactAdd = book.shareContactAdd();
    c.shareContactEdit = book.shareContactEdit();
    c.shareContactRemove = book.shareContactRemove();
    return c;
}

namespace {

// The value when it differs from the loaded one (or nothing was loaded).
template <typename T>
std::optional<T> ifChanged(const T &now, const std::optional<BookEditColumns> &loaded, T BookEditColumns::*column)
{
    // Example: loaded name "first" and field "first" gives nullopt, so the name is not written.
    // With no snapshot at all (before the read), every value is sent.
    if (loaded && (*loaded).*column == now)
        return std::nullopt;
    return now;
}

}  // namespace

book_save::BookFields BookEditValues::toFields() const
{
    book_save::BookFields f;
    f.name = ifChanged(name, loaded, &BookEditColumns::name);
    f.description = ifChanged(description, loaded, &BookEditColumns::description);
    f.shared = ifChanged(shared, loaded, &BookEditColumns::shared);
    f.isDefault = ifChanged(isDefault, loaded, &BookEditColumns::isDefault);
    f.active = ifChanged(active, loaded, &BookEditColumns::active);
    // The password is not compared with the snapshot; only passwordChanged() decides, so an
    // untouched field holding the stored value sends no password.
    if (passwordChanged())
        f.password = password;
    f.shareUserDomain = ifChanged(shareUserDomain, loaded, &BookEditColumns::shareUserDomain);
    f.shareContactAdd = ifChanged(shareContactAdd, loaded, &BookEditColumns::shareContactAdd);
    f.shareContactEdit = ifChanged(shareContactEdit, loaded, &BookEditColumns::shareContactEdit);
    f.shareContactRemove = ifChanged(shareContactRemove, loaded, &BookEditColumns::shareContactRemove);
    return f;
}

// The validator runs on the name field's text; the password starts obscured.
void BookEditPageModel::initState(QWidget *)
{
    bookNameTextControllerValidator = [](QWidget *, const QString &t) { return validateBookName(t); };
    passwordVisibility = false;
}

// forgetFields() handles the shared text fields; the share-domain field exists only on the edit
// model, so it is cleared here.
void BookEditPageModel::dispose()
{
    forgetFields();
    shareUserDomainField.clear();
}

// Only an empty name is refused; a name of spaces passes here.
std::optional<QString> BookEditPageModel::validateBookName(const QString &text)
{
    if (text.isEmpty())
        return tzText(QStringLiteral("rl5ecir7"));
    return std::nullopt;
}

// Before the read answers, both report the state of a book with no row: not default, no name.
bool BookEditPageModel::storedIsDefault() const { return bookRead() && bookRows->first().defaultField(); }

QString BookEditPageModel::storedName() const { return bookRead() ? bookRows->first().name() : QString(); }

void BookEditPageModel::fill(const BookRow &book)
{
    setFieldText(bookNameField, book.name());
    setFieldText(bookDescriptionField, book.description().value_or(QString()));
    // A switch the user set before the read answered keeps the user's value.
    choices.fill(sharedSwitchValue, book.shared());
    choices.fill(activeSwitchValue, book.active());
    // The default book keeps its flag until another book takes it: its switch is
    // on (and fixed), whatever was set before the read.
    if (book.defaultField())
        defaultSwitchValue = true;
    else
        choices.fill(defaultSwitchValue, false);
    // Kept so values() can give it to BookEditValues, which uses it when deciding whether the
    // password was changed.
    storedPassword = book.password().value_or(QString());
    showStoredPassword(passwordField, &passwordVisibility, storedPassword);
    setFieldText(shareUserDomainField, book.shareUserDomain().value_or(QString()));
    choices.fill(shareContactAddSwitchValue, book.shareContactAdd());
    choices.fill(shareContactEditSwitchValue, book.shareContactEdit());
    choices.fill(shareContactRemoveSwitchValue, book.shareContactRemove());
}

BookEditValues BookEditPageModel::values() const
{
    BookEditValues v;
    v.name = nameText();
    v.description = descriptionText();
    v.password = passwordText();
    v.storedPassword = storedPassword;
    v.shared = sharedSwitchValue;
    v.isDefault = defaultSwitchValue;
    v.active = activeSwitchValue;
    // The field may already be destroyed; it then reads as if it had no text.
    v.shareUserDomain = fieldText(shareUserDomainField ? shareUserDomainField->lineEdit() : nullptr);
    v.shareContactAdd = shareContactAddSwitchValue;
    v.shareContactEdit = shareContactEditSwitchValue;
    v.shareContactRemove = shareContactRemoveSwitchValue;
    // Without a read there is no snapshot, and toFields() then sends every column.
    if (bookRead())
        v.loaded = BookEditColumns::of(bookRows->first());
    return v;
}

QString bookSavedText()
{
    return tzVariableText(QStringLiteral("Book has been saved"), QStringLiteral("Książka została zapisana"));
}

QString bookEditNameTakenText()
{
    return tzVariableText(QStringLiteral("Book with this name already exists"),
                          QStringLiteral("Książka z taką nazwą już istnieje"));
}

QCoro::Task<BookEditLoadResult> loadBookForEdit(PageGuard page, qint64 bookId, QString userId)
{
    BookEditLoadResult result;
    // Id 0 means no book was given; the backend is not asked.
    if (bookId == 0) {
        result.end = BookEditLoadEnd::NoBook;
        co_return result;
    }
    auto read = queryOwnBook(bookId, userId);
    const auto rows = co_await std::move(read);
    // Checked after every await: the screen may have closed while the query ran.
    if (page.gone()) {
        result.end = BookEditLoadEnd::Gone;
        co_return result;
    }
    // A failed read keeps the backend error; end keeps its default value.
    if (!rows) {
        result.error = rows.error();
        co_return result;
    }
    // A missing id and a book of another account look the same here.
    if (rows->isEmpty()) {
        result.end = BookEditLoadEnd::NoBook;
        co_return result;
    }
    result.rows = *rows;
    result.end = BookEditLoadEnd::Loaded;
    co_return result;
}

QCoro::Task<BookEditSaveResult> runBookEditSave(PageGuard page, qint64 bookId, QString userId, BookEditValues values)
{
    BookEditSaveResult result;
    // Checked before toFields(), so nothing is written, not even the other changed fields.
    if (values.passwordChanged() && values.password == book_save::passwordMarker()) {
        result.end = BookEditSaveEnd::MarkerRefused;
        co_return result;
    }
    const book_save::BookFields fields = values.toFields();
    // Nothing differs from the snapshot: the backend is not called.
    if (fields.isEmpty()) {
        result.end = BookEditSaveEnd::Unchanged;
        co_return result;
    }
    // A name left as loaded is not written, so it needs no check (another book
    // may carry it by now, renamed on another computer).
    if (values.nameChanged()) {
        auto check = book_save::booksNamed(userId, values.name, bookId);
        const auto named = co_await std::move(check);
        if (page.gone()) {
            result.end = BookEditSaveEnd::Gone;
            co_return result;
        }
        // A failed name check is reported as a read, not a write.
        if (!named) {
            result.error = named.error();
            result.errorOperation = BackendOperation::Read;
            co_return result;
        }
        // Stored even when empty; a non-empty list stops the save before the write.
        result.duplicateNameRows = *named;
        if (!named->isEmpty()) {
            result.end = BookEditSaveEnd::NameTaken;
            co_return result;
        }
    }
    // The backend can still refuse a duplicate name (NameTaken), for example one that appeared
    // after the check.
    auto save = book_save::saveBook(bookId, fields);
    const book_save::SaveResult saved = co_await std::move(save);
    // The write's end is told even when the page has gone meanwhile.
    switch (saved.outcome) {
    case book_save::SaveOutcome::Saved:
        result.end = BookEditSaveEnd::Saved;
        break;
    case book_save::SaveOutcome::NameTaken:
        result.end = BookEditSaveEnd::NameTaken;
        break;
    case book_save::SaveOutcome::NotFound:
        result.end = BookEditSaveEnd::NotFound;
        break;
    // end is left at its default, so the error is shown via the Failed case.
    case book_save::SaveOutcome::Failed:
        result.error = saved.error;
        break;
    }
    co_return result;
}

void tellBookEditLoad(const BookEditLoadResult &result)
{
    // NoBook leaves the screen for the contact list; a failed read only shows its error when one
    // was recorded, and Loaded and Gone tell nothing.
    if (result.end == BookEditLoadEnd::NoBook)
        pushScreen(QStringLiteral("contactListPage"));
    else if (result.end == BookEditLoadEnd::Failed && result.error)
        showBackendError(*result.error, BackendOperation::Read);
}

void tellBookEditSave(const BookEditSaveResult &result)
{
    switch (result.end) {
    case BookEditSaveEnd::MarkerRefused:
        showErrorSnackBar(book_save::passwordMarkerRefusedText());
        break;
    case BookEditSaveEnd::NameTaken:
        showErrorSnackBar(bookEditNameTakenText());
        break;
    case BookEditSaveEnd::Saved:
        // Saved and Unchanged both leave for the contact list, each with its own snack bar.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(bookSavedText());
        break;
    case BookEditSaveEnd::Unchanged:
        pushScreen(QStringLiteral("contactListPage"));
        showNothingToSave();
        break;
    // The screen stays open: the write touched no row of the user's own.
    case BookEditSaveEnd::NotFound:
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        break;
    case BookEditSaveEnd::Failed:
        if (result.error)
            showBackendError(*result.error, result.errorOperation);
        break;
    // The screen closed before the name check ended, so nothing was written.
    case BookEditSaveEnd::Gone:
        showSaveStopped();
        break;
    }
}
