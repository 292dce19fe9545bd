#pragma once

#include "backend/supabase/database/tables/book.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

// The state of the book-password prompt.
class BookPasswordModel : public TessaroModel
{
public:
    bool passwordCorrect = true;
    bool passwordVisibility = false;
    // The book's row as the last Ok found it.
    std::optional<QList<BookRow>> bookRows;

    void initState(QWidget *context) override;
};

enum class BookUnlockEnd {
    Unlocked,  // the book is selected and recorded as unlocked for this run
    Wrong,     // the password does not open the book
    Failed,    // the book is gone or the backend could not answer; nothing changed
    Gone,      // the prompt was closed meanwhile: nothing more was done
};

struct BookUnlockResult
{
    BookUnlockEnd end = BookUnlockEnd::Failed;
    // The book's row as read (none when the read failed).
    std::optional<QList<BookRow>> bookRows;
    // Why the check failed, when the backend said so.
    std::optional<supabase::Error> error;
};

// Checks the typed text (untrimmed) for the book bookId. The typed password is
// checked by the backend (verify_book_password), which alone knows the stored
// password; a correct answer also lets the backend hand this account the book's
// contacts for the rest of the sign-in session. On a match: selects the whole
// book as shared with the user under its name and adds it to
// TzAppState.sharedBooks.
QCoro::Task<BookUnlockResult> unlockBook(PageGuard prompt, qint64 bookId, QString typedPassword);

// The error snack bar of a check the backend could not answer (nothing for
// other ends).
void tellUnlockFailure(const BookUnlockResult &result);

enum class UnlockCheck {
    Holds,   // the backend still lets this sign-in see the book's contacts
    Lost,    // it does not (a new password, another sign-in): forgotten here too
    Failed,  // no answer (error); tellUnlockCheck says so
};
struct UnlockConfirmation
{
    UnlockCheck check = UnlockCheck::Failed;
    std::optional<supabase::Error> error;  // for Failed
};

// For a protected book this run counts as unlocked: asks the backend whether the
// unlock still holds, and forgets a lost one (TzAppState.sharedBooks), so that
// the prompt asks for the password again instead of the list showing nothing.
QCoro::Task<UnlockConfirmation> confirmUnlock(qint64 bookId);

// The error snack bar of a check the backend could not answer (nothing for
// other ends).
void tellUnlockCheck(const UnlockConfirmation &confirmation);
