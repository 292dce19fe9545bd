#pragma once

#include "backend/supabase/database/tables/book_share_list_view.h"
#include "components/flow/backend_errors.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The three rights of a named account on a book's contacts.
struct ShareRights
{
    bool add = false;
    bool edit = false;
    bool remove = false;
    friend bool operator==(const ShareRights &, const ShareRights &) = default;
};

// State of the share-permissions screen: the e-mail field (a page widget the
// model keeps track of) with its validator, the three rights, and what Save and
// the opening found.
class BookPermsPageModel final : public TessaroModel
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    std::optional<QList<BookShareListViewRow>> shareRows;
    QPointer<TzTextField> userEmailField;
    ModelValidator userEmailTextControllerValidator;
    bool contactAddSwitchValue = false;
    bool contactEditSwitchValue = false;
    bool contactRemoveSwitchValue = false;
    // The rights the user has switched (the share's read keeps them).
    UserChoices choices;
    // Add mode: the account found for the typed address.
    std::optional<QString> userId;
    std::optional<QList<BookShareListViewRow>> existingShareRows;

    void initState(QWidget *context) override;
    void dispose() override;

    // In this order: "Field is required", too short (under 3 characters), "Invalid
    // e-mail address"; the text is not trimmed.
    static std::optional<QString> validateUserEmail(const QString &text);

    ShareRights rights() const { return {contactAddSwitchValue, contactEditSwitchValue, contactRemoveSwitchValue}; }
    // Edit mode: the share's rights as the screen read them; none before the
    // read or when the share was not found.
    std::optional<ShareRights> loadedRights() const;
    // The share's rights as read; a right the user switched before the read
    // answered keeps the user's value.
    void fillReadRights(const ShareRights &rights);
};

enum class PermsLoadEnd {
    NoBook,    // TzAppState.bookID is 0: the contact list is on top
    AddMode,   // nothing to read
    Loaded,    // the share as read
    NotFound,  // no such share of the book: the fields stay empty
    Failed,    // an error snack bar said why
    Gone,      // the screen was closed meanwhile
};

struct PermsLoadResult
{
    PermsLoadEnd end = PermsLoadEnd::Failed;
    QList<BookShareListViewRow> rows;
    std::optional<supabase::Error> error;  // for Failed
};

// The opening: in edit mode (shareUserId set) the account's share of the book.
// A failed read ends Failed with its error.
QCoro::Task<PermsLoadResult> loadPermissions(PageGuard page, qint64 bookId, QString shareUserId);

// How the opening ended, for the user: without a book the contact list is pushed.
void tellPermsLoad(const PermsLoadResult &result);

enum class PermsSaveEnd {
    NoAccount,        // no account has the address
    OwnAddress,       // the address is the user's own
    AlreadyAssigned,  // the account has a share of the book already
    Saved,            // back on the edit-book screen, its sharing list read again
    Unchanged,        // edit mode, no right changed: nothing written, back on the edit-book screen as after Saved
    Failed,           // an error snack bar said why; nothing was written
    Gone,             // the screen was closed meanwhile: nothing more was done or shown
};

struct PermsSaveResult
{
    PermsSaveEnd end = PermsSaveEnd::Failed;
    std::optional<QString> userId;
    std::optional<QList<BookShareListViewRow>> existingShareRows;
    bool editing = false;      // the update of a share (otherwise the add)
    bool noticeShown = false;  // NoAccount, AlreadyAssigned, OwnAddress: the flow's notice said it
    // Failed: the refused call, a read or a write; or an update that changed no row.
    std::optional<supabase::Error> error;
    BackendOperation errorOperation = BackendOperation::Write;
    bool nothingChanged = false;
};

// Add mode, for a valid address: finds the account (any letter case), refuses
// the user's own address and an account already assigned, then inserts the share
// with exactly these rights. ownUserId is the signed-in user.
QCoro::Task<PermsSaveResult> runShareAdd(PageGuard page, qint64 bookId, QString typedEmail, ShareRights rights,
                                         QString ownUserId);

// Edit mode: writes the rights the user switched since the share was read
// (loaded; none: all three), so a right another computer changed meanwhile
// keeps its value; no right switched writes nothing. A share that is gone (or
// a book that is not the user's) is refused, never "saved".
QCoro::Task<PermsSaveResult> runShareUpdate(PageGuard page, qint64 bookId, QString shareUserId, ShareRights rights,
                                            std::optional<ShareRights> loaded);

// How a save ended, for the user, also after the page has gone. The flows show
// their refusing notices themselves while the page exists; the error snack bars
// are shown here (and a refusal whose notice could not be shown); a saved share goes back to the book: the edit-book
// screen left below comes back as it was, with what the user typed there, and
// reads its sharing list again (without one, a new one opens on its Sharing
// tab), then "User assigned" (add) or "Saved user" (edit) is shown.
void tellShareAdd(const PermsSaveResult &result);
void tellShareUpdate(const PermsSaveResult &result);
// Either of the two, by the save's kind: the screen's tell function.
void tellPermsSave(const PermsSaveResult &result);

QString shareDialogTitle();
QString noAccountText();
QString alreadyAssignedText();
QString ownAddressText();
QString userAssignedText();
QString savedUserText();
