#pragma once

#include "backend/supabase/database/tables/book.h"
#include "components/flow/backend_errors.h"
#include "components/forms/book/book_details.h"
#include "components/forms/book/book_save.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The columns of a book that the edit-book screen shows, as values.
struct BookEditColumns
{
    QString name;
    QString description;
    bool shared = false;
    bool isDefault = false;
    bool active = true;
    QString shareUserDomain;
    bool shareContactAdd = false;
    bool shareContactEdit = false;
    bool shareContactRemove = false;

    // The book as the screen shows it once read (a column without a value is "").
    static BookEditColumns of(const BookRow &book);
};

// What the edit-book screen saves: the fields as typed (untrimmed), the
// switches, and the book as the screen loaded it, which tells what the user
// changed; the password as it was read tells the same of the password field.
struct BookEditValues
{
    QString name;
    QString description;
    QString password;
    QString storedPassword;
    bool shared = false;
    bool isDefault = true;
    bool active = true;
    QString shareUserDomain;
    bool shareContactAdd = false;
    bool shareContactEdit = false;
    bool shareContactRemove = false;
    // The book as loaded; none: every column counts as changed.
    std::optional<BookEditColumns> loaded;

    // The columns to write: only those that differ from what was loaded (one
    // edited and edited back is unchanged), so a save keeps whatever another
    // computer wrote to the others meanwhile, and only a Shared switched off here
    // removes the book's named shares. The password travels only when the field
    // differs from what was read (the marker or nothing), so an untouched field
    // keeps the stored password, an emptied one removes it and new text replaces
    // it.
    book_save::BookFields toFields() const;
    bool passwordChanged() const { return password != storedPassword; }
    bool nameChanged() const { return !loaded || name != loaded->name; }
};

// State of the edit-book screen (both tabs): the book as read, the fields (page
// widgets the model keeps track of), the switches and the result of the name
// check. The starting values are what the screen shows until the book is read.
class BookEditPageModel final : public TessaroModel, public BookDetailsState
{
public:
    // Default starts on: nothing moves the flag before the book is read.
    BookEditPageModel() { defaultSwitchValue = true; }

    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();
    std::optional<QList<BookRow>> bookRows;
    int tabIndex = 0;  // 0 Details, 1 Sharing
    QPointer<TzTextField> shareUserDomainField;
    bool shareContactAddSwitchValue = false;
    bool shareContactEditSwitchValue = false;
    bool shareContactRemoveSwitchValue = false;
    // The password column as read: the marker, "" or nothing.
    QString storedPassword;

    void initState(QWidget *context) override;
    void dispose() override;

    static std::optional<QString> validateBookName(const QString &text);

    // Whether the book has been read (Save waits for it).
    bool bookRead() const { return bookRows && !bookRows->isEmpty(); }
    // The stored row's "default": the Default switch cannot be changed then.
    bool storedIsDefault() const;
    // The stored name (the heading shows it, not the Name field); "" until read.
    QString storedName() const;

    // Fills the fields and switches from the book as read, in the screen's order.
    void fill(const BookRow &book);
    BookEditValues values() const;
};

enum class BookEditLoadEnd {
    NoBook,   // no id, or no own book with it: the contact list is on top
    Loaded,   // bookRows holds the book
    Failed,   // an error snack bar said why
    Gone,     // the screen closed before the read answered
};

struct BookEditLoadResult
{
    BookEditLoadEnd end = BookEditLoadEnd::Failed;
    QList<BookRow> rows;
    std::optional<supabase::Error> error;  // for Failed
};

// The opening: the user's own book bookId. Without one (id 0, gone, or another
// account's) it ends NoBook; a failed read ends Failed with its error.
QCoro::Task<BookEditLoadResult> loadBookForEdit(PageGuard page, qint64 bookId, QString userId);

// How the opening ended, for the user: without a book the contact list is
// pushed, as for id 0.
void tellBookEditLoad(const BookEditLoadResult &result);

enum class BookEditSaveEnd {
    MarkerRefused,  // a new password equal to the marker
    Unchanged,      // nothing was changed, nothing written: the contact list is on top, as after a save
    NameTaken,      // another own book carries the name
    NotFound,       // no row was changed (the book is gone or not the user's)
    Saved,          // the contact list is on top, "Book has been saved" shown
    Failed,         // an error snack bar said why; nothing was written
    Gone,           // the screen closed during a wait: nothing more was done or shown
};

struct BookEditSaveResult
{
    BookEditSaveEnd end = BookEditSaveEnd::Failed;
    std::optional<QList<BookRow>> duplicateNameRows;
    // Failed: the refused call (none for a failure without one), a read or a write.
    std::optional<supabase::Error> error;
    BackendOperation errorOperation = BackendOperation::Write;
};

// Save of a valid Details form, once the book has been read: the name check
// among the user's other books (for a changed name), then one save of what the
// user changed on both tabs (moving the default flag when Default was switched
// on, removing the named shares when Shared was switched off). Nothing changed
// writes nothing. A screen closed during the name check writes nothing; one closed during
// the save is told nothing. A failed read or write shows its error snack bar;
// the screen tells the rest (tellBookEditSave).
QCoro::Task<BookEditSaveResult> runBookEditSave(PageGuard page, qint64 bookId, QString userId, BookEditValues values);

// How the save ended, for the user: the refusal's snack bar, or the contact list
// pushed and "Book has been saved" (or, for nothing changed, that nothing was to
// be saved) shown.
void tellBookEditSave(const BookEditSaveResult &result);

QString bookSavedText();
QString bookEditNameTakenText();
