#pragma once

#include "backend/supabase/database/tables/book.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Saving a book, shared by the add-book and edit-book screens. The backend's
// save_book writes the book, moves the default flag to it and, for a book that
// is not shared, removes its named shares, all in one transaction: a save that
// is refused anywhere changes nothing.
namespace book_save {

// What clients read in "password" while a book has a password (eight U+2022
// bullets). Written back it keeps the stored password, so it is no password
// of its own.
QString passwordMarker();
// The refusal of the marker as a new password.
QString passwordMarkerRefusedText();

// The columns a save writes. A column left unset keeps its stored value (an
// added book takes the table's default for it), so a change writes only what
// its screen changed and leaves another computer's changes to the rest alone.
struct BookFields
{
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<bool> shared;
    // Unset keeps the flag as stored; the stored default book keeps it anyway.
    std::optional<bool> isDefault;
    std::optional<bool> active;
    // Unset: the stored password stays. "" removes it; any other text sets it.
    std::optional<QString> password;
    std::optional<QString> shareUserDomain;
    std::optional<bool> shareContactAdd;
    std::optional<bool> shareContactEdit;
    std::optional<bool> shareContactRemove;

    QJsonObject toJson() const;
    // No column set: a change that would write nothing.
    bool isEmpty() const { return toJson().isEmpty(); }
};

enum class SaveOutcome {
    Saved,
    NameTaken,  // another book of the owner carries the name; nothing was written
    NotFound,   // the book is gone or not the user's own; nothing was written
    Failed,     // refused for another reason or no answer; nothing was written
};

struct SaveResult
{
    SaveOutcome outcome = SaveOutcome::Failed;
    qint64 bookId = 0;          // the saved book (Saved only)
    supabase::Error error;      // why (Failed only)
};

// Adds a book (bookId unset) or changes the user's own book bookId.
QCoro::Task<SaveResult> saveBook(std::optional<qint64> bookId, BookFields fields);

// The user's own books called exactly `name` (untrimmed; the backend's equality
// decides), leaving out the book exceptId.
QCoro::Task<supabase::Result<QList<BookRow>>> booksNamed(QString userId, QString name,
                                                         std::optional<qint64> exceptId = std::nullopt);

// Whether a refused write is the backend's "name already taken" (23505 on the
// book's owner-and-name key).
bool isNameTaken(const supabase::Error &error);

}  // namespace book_save
