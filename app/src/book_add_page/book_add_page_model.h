#pragma once

#include "backend/supabase/database/tables/book.h"
#include "components/flow/backend_errors.h"
#include "components/forms/book/book_details.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"
#include "tessaro/widgets/tz_text_field.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// State of the add-book screen: the form with the Details fields and the
// result of the name check (Default starts off).
class BookAddPageModel final : public TessaroModel, public BookDetailsState
{
public:
    std::unique_ptr<TzForm> formKey = std::make_unique<TzForm>();

    void initState(QWidget *context) override;
    void dispose() override;

    // "Field is required" for an empty name; a name of blanks passes.
    static std::optional<QString> validateBookName(const QString &text);
};

// What the add-book screen saves: its fields as typed (untrimmed) and switches.
struct BookAddValues
{
    QString name;
    QString description;
    QString password;
    bool shared = false;
    bool isDefault = false;
    bool active = true;
};

enum class BookAddEnd {
    MarkerRefused,  // the password is the marker clients read for "a password is set"
    NameTaken,      // one of the user's own books carries the name
    Saved,          // the contact list is on top, "Book has been added" shown
    Failed,         // an error snack bar said why; nothing was written
    Gone,           // the screen was closed meanwhile: nothing more was done or shown
};

struct BookAddResult
{
    BookAddEnd end = BookAddEnd::Failed;
    std::optional<QList<BookRow>> duplicateNameRows;
    // Failed: the refused call, a read or a write; or a write that stored no row.
    std::optional<supabase::Error> error;
    BackendOperation errorOperation = BackendOperation::Write;
    bool nothingChanged = false;
};

// Save of a valid form: the name check among the user's own books, then one
// save of the book (moving the default flag to it when Default is on). A failed
// read or write ends Failed with its error; tellBookAdd tells every end.
QCoro::Task<BookAddResult> runBookAdd(PageGuard page, BookAddValues values, QString userId);

// How the save ended, for the user: the refusal's snack bar, or the contact list
// pushed and "Book has been added" shown.
void tellBookAdd(const BookAddResult &result);

QString bookAddedText();
QString bookAddNameTakenText();
