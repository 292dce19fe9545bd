/*
 * Runs the share-permissions screen's backend work: reading one account's share of a book, adding
 * a share for a typed address, and changing an existing share's three rights. Each flow is a
 * coroutine that takes a PageGuard and hands back a result struct; the only thing a flow shows is
 * a refusal notice, which it awaits. The matching tell function then acts on that result: it
 * returns to the book edit page with a snack bar, or it shows the error. Before the write, a flow
 * checks page.gone() after each backend wait and ends as Gone. Once the write is sent, its outcome
 * is returned whether or not the page is still open. The model class holds the email validator and
 * the share rows read on opening, and the rights to compare come from those rows.
 */
#include "book_perms_page/book_perms_page_model.h"

#include "app_state.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/functions/sql_functions.h"
#include "components/flow/backend_errors.h"
#include "components/flow/email_pattern.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"


namespace {

// Narrows a query to the rows of this book and this account. The read, the duplicate check and the
// update all match a share this way.
QueryFn oneShare(qint64 bookId, const QString &userId)
{
    return [bookId, userId](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("book_id"), QJsonValue(bookId));
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(userId));
        return q;
    };
}

// Always sends all three rights. An insert therefore stores exactly the chosen switches and never
// relies on column defaults.
QJsonObject rightsJson(const ShareRights &r)
{
    return QJsonObject{{QStringLiteral("contact_add"), r.add},
                       {QStringLiteral("contact_edit"), r.edit},
                       {QStringLiteral("contact_remove"), r.remove}};
}

// The rights that differ from those loaded (all three without them).
QJsonObject changedRightsJson(const ShareRights &r, const std::optional<ShareRights> &loaded)
{
    // With no rights read (add mode, or nothing loaded), every right is sent. With rights read,
    // only the ones that changed are sent. For example, loaded {add, no edit, remove} and wanted
    // {add, edit, remove} gives only contact_edit: true. If nothing differs, the object is empty.
    if (!loaded)
        return rightsJson(r);
    QJsonObject o;
    if (r.add != loaded->add)
        o.insert(QStringLiteral("contact_add"), r.add);
    if (r.edit != loaded->edit)
        o.insert(QStringLiteral("contact_edit"), r.edit);
    if (r.remove != loaded->remove)
        o.insert(QStringLiteral("contact_remove"), r.remove);
    return o;
}

// Plain functions that hand back the backend's tasks (the rules: tessaro/widgets/async_action.h).
QCoro::Task<supabase::Result<QList<BookShareListViewRow>>> queryShare(qint64 bookId, const QString &userId)
{
    return BookShareListViewTable().queryRows(oneShare(bookId, userId));
}

// An empty id in a successful result means no account has that address; runShareAdd turns it into
// NoAccount.
QCoro::Task<supabase::Result<QString>> findAccount(const QString &email) { return sqlfunctions::accountIdByEmail(email); }

QCoro::Task<supabase::Result<BookShareRow>> insertShare(qint64 bookId, const QString &userId, const ShareRights &r)
{
    QJsonObject row = rightsJson(r);
    row.insert(QStringLiteral("book_id"), bookId);
    row.insert(QStringLiteral("user_id"), userId);
    return BookShareTable().insert(row);
}

// The update's result lists the rows it changed. An empty list means no row matched, and
// runShareUpdate reports that as nothingChanged.
QCoro::Task<supabase::Result<QList<BookShareRow>>> updateShare(qint64 bookId, const QString &userId,
                                                               const QJsonObject &rights)
{
    return BookShareTable().update(rights, oneShare(bookId, userId));
}

QCoro::Task<> refuse(const QString &message) { return showNotice(shareDialogTitle(), message); }

bool isDatabaseCode(const supabase::Error &e, const char *code)
{
    // Both the kind and the code must match, so a non-database error that carries the same code
    // text does not count.
    return e.kind == supabase::ErrorKind::Database && e.code == QLatin1String(code);
}

// Back to the book (see tellShareAdd), without a write to note when nothing
// was written.
void returnToBook(bool wrote)
{
    // Only a real write is noted. The Unchanged path passes false.
    if (wrote)
        noteStoredWrite();
    // Set before returning so the book edit page opens on its Sharing tab.
    TzAppState::instance().bookEditOpensOnSharing = true;
    returnToScreen(QStringLiteral("bookEditPage"));
}

// What a save that stored nothing tells; a notice the flow showed said it already.
void tellShareRefusal(const PermsSaveResult &result)
{
    // A refusal whose notice the flow already awaited is not told twice. Without that notice (for
    // example when the page closed after the insert failed), it falls back to an error snack bar.
    switch (result.end) {
    case PermsSaveEnd::AlreadyAssigned:
        if (!result.noticeShown)
            showErrorSnackBar(alreadyAssignedText());
        return;
    case PermsSaveEnd::OwnAddress:
        if (!result.noticeShown)
            showErrorSnackBar(ownAddressText());
        return;
    case PermsSaveEnd::Failed:
        // A backend error takes priority. An update that matched no row shows the nothing-changed
        // failure. A Failed end with neither flag shows nothing.
        if (result.error)
            showBackendError(*result.error, result.errorOperation);
        else if (result.nothingChanged)
            showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        return;
    case PermsSaveEnd::Gone: showSaveStopped(); return;
    default: return;
    }
}

}  // namespace

void BookPermsPageModel::initState(QWidget *)
{
    // The widget argument is ignored. The validator depends on the text alone.
    userEmailTextControllerValidator = [](QWidget *, const QString &t) { return validateUserEmail(t); };
}

void BookPermsPageModel::dispose() { userEmailField.clear(); }

std::optional<QString> BookPermsPageModel::validateUserEmail(const QString &text)
{
    // The checks run in order and the first failure wins. "a@" is 2 characters, so it stops at the
    // length check. "abc" passes the length check and fails the address pattern. The text is not
    // trimmed, so a leading or trailing blank fails the pattern.
    if (text.isEmpty())
        return tzText(QStringLiteral("c7qkr53n"));
    if (text.size() < 3)
        return tzText(QStringLiteral("e49vc87j"));
    if (!isEmailAddress(text))
        return tzText(QStringLiteral("1hpe78ex"));
    return std::nullopt;
}

std::optional<ShareRights> BookPermsPageModel::loadedRights() const
{
    // No rows means add mode, or a read that found nothing. In both cases nullopt makes
    // changedRightsJson send all three rights.
    if (!shareRows || shareRows->isEmpty())
        return std::nullopt;
    const BookShareListViewRow &share = shareRows->first();
    // A right missing from the row counts as off.
    return ShareRights{share.contactAdd().value_or(false), share.contactEdit().value_or(false),
                       share.contactRemove().value_or(false)};
}

void BookPermsPageModel::fillReadRights(const ShareRights &rights)
{
    choices.fill(contactAddSwitchValue, rights.add);
    choices.fill(contactEditSwitchValue, rights.edit);
    choices.fill(contactRemoveSwitchValue, rights.remove);
}

QString shareDialogTitle() { return tzVariableText(QStringLiteral("Sharing a book"), QStringLiteral("Udostępnianie książki")); }

QString noAccountText()
{
    return tzVariableText(QStringLiteral("There is no user with the specified email address!"),
                          QStringLiteral("Nie istnieje użytkownik z podanym adresem e-mail!"));
}

QString alreadyAssignedText()
{
    return tzVariableText(QStringLiteral("This user is already assigned to the book"),
                          QStringLiteral("Użytkownik jest już przypisany do książki"));
}

QString ownAddressText()
{
    return tzVariableText(QStringLiteral("This is your own address: the book is yours already"),
                          QStringLiteral("To Twój własny adres: książka już należy do Ciebie"));
}

QString userAssignedText() { return tzVariableText(QStringLiteral("User assigned"), QStringLiteral("Przypisano użytkownika")); }
QString savedUserText() { return tzVariableText(QStringLiteral("Saved user"), QStringLiteral("Zapisano użytkownika")); }

QCoro::Task<PermsLoadResult> loadPermissions(PageGuard page, qint64 bookId, QString shareUserId)
{
    PermsLoadResult result;
    // Book id 0 ends before any read; tellPermsLoad then pushes the contact list.
    if (bookId == 0) {
        result.end = PermsLoadEnd::NoBook;
        co_return result;
    }
    // An empty account id means the screen adds a new share, so there is nothing to read.
    if (shareUserId.isEmpty()) {
        result.end = PermsLoadEnd::AddMode;
        co_return result;
    }
    auto read = queryShare(bookId, shareUserId);
    const auto rows = co_await std::move(read);
    // Checked after the wait and before the result is used, because the screen may have closed
    // meanwhile.
    if (page.gone()) {
        result.end = PermsLoadEnd::Gone;
        co_return result;
    }
    if (!rows) {
        result.error = rows.error();
        co_return result;
    }
    result.rows = *rows;
    // Rows are kept even when the list is empty. Loaded guarantees at least one row for
    // loadedRights.
    result.end = rows->isEmpty() ? PermsLoadEnd::NotFound : PermsLoadEnd::Loaded;
    co_return result;
}

QCoro::Task<PermsSaveResult> runShareAdd(PageGuard page, qint64 bookId, QString typedEmail, ShareRights rights,
                                         QString ownUserId)
{
    PermsSaveResult result;
    PermsSaveResult gone;
    gone.end = PermsSaveEnd::Gone;
    // Steps run in this order: find the account, reject the user's own account, reject an existing
    // share, then insert. Every wait before the insert can end the flow as Gone without writing.
    auto lookUp = findAccount(typedEmail);
    const auto found = co_await std::move(lookUp);
    if (page.gone())
        co_return gone;
    if (!found) {
        result.error = found.error();
        result.errorOperation = BackendOperation::Read;
        co_return result;
    }
    const QString accountId = *found;
    // The notice is awaited before returning, so the caller sees the end only after the user has
    // dismissed it.
    if (accountId.isEmpty()) {
        result.noticeShown = true;
        auto notice = refuse(noAccountText());
        co_await std::move(notice);
        result.end = PermsSaveEnd::NoAccount;
        co_return result;
    }
    // Kept for the own-address and later cases so the caller knows which account the address
    // resolved to.
    result.userId = accountId;
    if (accountId == ownUserId) {
        result.noticeShown = true;
        auto notice = refuse(ownAddressText());
        co_await std::move(notice);
        result.end = PermsSaveEnd::OwnAddress;
        co_return result;
    }
    // By the account, not by the typed text: an address typed in other capitals
    // is the same account.
    auto check = queryShare(bookId, accountId);
    const auto existing = co_await std::move(check);
    if (page.gone())
        co_return gone;
    if (!existing) {
        result.error = existing.error();
        result.errorOperation = BackendOperation::Read;
        co_return result;
    }
    // Stored even when empty, so the caller can see what the duplicate check found.
    result.existingShareRows = *existing;
    if (!existing->isEmpty()) {
        result.noticeShown = true;
        auto notice = refuse(alreadyAssignedText());
        co_await std::move(notice);
        result.end = PermsSaveEnd::AlreadyAssigned;
        co_return result;
    }
    auto write = insertShare(bookId, accountId, rights);
    const auto inserted = co_await std::move(write);
    // From here the end is told even when the page has gone meanwhile.
    if (!inserted) {
        const supabase::Error &error = inserted.error();
        // The standard PostgreSQL SQLSTATE codes for a unique violation (23505) and a check
        // violation (23514). They cover a share added between the check and the insert, or a
        // refusal by the backend itself.
        if (isDatabaseCode(error, "23505") || isDatabaseCode(error, "23514")) {
            // Assigned meanwhile, or (by the backend's own rule) the owner.
            const bool duplicate = isDatabaseCode(error, "23505");
            result.end = duplicate ? PermsSaveEnd::AlreadyAssigned : PermsSaveEnd::OwnAddress;
            // With the page gone, no notice is shown and noticeShown stays false, so tellShareAdd
            // tells the end with a snack bar instead.
            if (page.gone())
                co_return result;
            result.noticeShown = true;
            auto notice = refuse(duplicate ? alreadyAssignedText() : ownAddressText());
            co_await std::move(notice);
            co_return result;
        }
        // Any other write error keeps the default end, and the error is told as a backend error.
        result.error = error;
        co_return result;
    }
    result.end = PermsSaveEnd::Saved;
    co_return result;
}

QCoro::Task<PermsSaveResult> runShareUpdate(PageGuard page, qint64 bookId, QString shareUserId, ShareRights rights,
                                            std::optional<ShareRights> loaded)
{
    PermsSaveResult result;
    result.editing = true;
    // The write is the flow's only wait: its end is told whether or not the page
    // is still there, so the page is not looked at.
    Q_UNUSED(page);
    // An update that would change nothing is skipped without contacting the backend.
    const QJsonObject changed = changedRightsJson(rights, loaded);
    if (changed.isEmpty()) {
        result.end = PermsSaveEnd::Unchanged;
        co_return result;
    }
    auto write = updateShare(bookId, shareUserId, changed);
    const auto updated = co_await std::move(write);
    if (!updated) {
        result.error = updated.error();
        co_return result;
    }
    // No matched row: the share was removed meanwhile, or the book is not the user's.
    if (updated->isEmpty()) {
        result.nothingChanged = true;
        co_return result;
    }
    result.end = PermsSaveEnd::Saved;
    co_return result;
}

void tellPermsLoad(const PermsLoadResult &result)
{
    // Only NoBook navigates. The other ends leave the screen where it is.
    if (result.end == PermsLoadEnd::NoBook)
        pushScreen(QStringLiteral("contactListPage"));
    else if (result.end == PermsLoadEnd::Failed && result.error)
        showBackendError(*result.error, BackendOperation::Read);
}

void tellShareAdd(const PermsSaveResult &result)
{
    if (result.end == PermsSaveEnd::Saved) {
        // The write is noted first, then the screen returns to the book, and the success snack bar
        // comes last.
        returnToBook(true);
        showSuccessSnackBar(userAssignedText());
    } else
        tellShareRefusal(result);
}

void tellShareUpdate(const PermsSaveResult &result)
{
    if (result.end == PermsSaveEnd::Saved) {
        returnToBook(true);
        showSuccessSnackBar(savedUserText());
    } else if (result.end == PermsSaveEnd::Unchanged) {
        // Nothing was written, but the screen still returns to the book and says there was nothing
        // to save.
        returnToBook(false);
        showNothingToSave();
    } else
        tellShareRefusal(result);
}

void tellPermsSave(const PermsSaveResult &result)
{
    // The editing flag is set only by runShareUpdate, so a default result is told as an add.
    if (result.editing)
        tellShareUpdate(result);
    else
        tellShareAdd(result);
}
