#pragma once

#include "components/forms/contact/contact_form_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <optional>

// The add-contact screen's model: the shared contact form plus what only this
// screen reads when it opens.
class ContactAddPageModel final : public ContactFormModel
{
    Q_OBJECT
public:
    void initState(QWidget *context) override;

    // The book whose groups the opening offers: the book the contact list shows,
    // or the user's first own book when it shows none. Kept here: the contact
    // list's own selection is not touched.
    std::optional<qint64> loaderBookId;
    std::optional<QList<GroupRow>> bookGroupRows;
    // True once the opening has ended and found no book to save into.
    bool noBookToSaveInto = false;
};

enum class ContactAddLoadEnd { Loaded, NoBook, Failed, Gone };
// NotLoaded: the opening's read had failed; it was read again and nothing saved.
// UploadFailed: a picture upload the Save waited for failed (the upload said so);
// nothing saved.
enum class ContactAddSaveEnd { NotLoaded, Invalid, NoBook, Declined, Failed, Saved, Gone, UploadFailed };

// ---- Opening, in two reads: the own books (shown at once), then the groups of
// the loader's book and the own tags.

struct ContactAddBooks
{
    ContactAddLoadEnd end = ContactAddLoadEnd::Failed;
    std::optional<supabase::Error> error;  // for Failed
    QList<BookRow> books;
    // The drop-down's starting book: the handed book, else the first own book.
    std::optional<qint64> startBook;
    // The book whose groups are offered: the listed book, else the first own one.
    std::optional<qint64> loaderBook;

    static ContactAddBooks of(ContactAddLoadEnd end, std::optional<supabase::Error> error = std::nullopt)
    {
        ContactAddBooks read;
        read.end = end;
        read.error = std::move(error);
        return read;
    }
};
// listBook: the book the contact list shows; handedBook: the one it handed over
// (0 for none).
QCoro::Task<ContactAddBooks> readContactAddBooks(PageGuard page, qint64 listBook, qint64 handedBook);

struct ContactAddChoices
{
    ContactAddLoadEnd end = ContactAddLoadEnd::Failed;  // Loaded or Failed (or Gone)
    std::optional<supabase::Error> error;               // for Failed
    std::optional<QList<GroupRow>> groups;              // none when not read
    std::optional<QList<TagRow>> tags;

    static ContactAddChoices of(ContactAddLoadEnd end, std::optional<supabase::Error> error = std::nullopt)
    {
        ContactAddChoices read;
        read.end = end;
        read.error = std::move(error);
        return read;
    }
};
QCoro::Task<ContactAddChoices> readContactAddChoices(PageGuard page, std::optional<qint64> loaderBook);

// Tells the user why an opening read failed.
void tellContactAddLoad(const std::optional<supabase::Error> &error);

// ---- Save

struct ContactAddSave
{
    ContactAddSaveEnd end = ContactAddSaveEnd::Failed;
    contactform::ContactSaveFailure failure = contactform::ContactSaveFailure::None;
    std::optional<supabase::Error> error;  // for a failed read or write
    // The duplicate query's answer, when it ran.
    std::optional<QList<ContactListViewRow>> duplicates;

    static ContactAddSave of(ContactAddSaveEnd end)
    {
        ContactAddSave save;
        save.end = end;
        return save;
    }
};

// Save: the duplicate query (with 0 for an empty ID), the form's check, the
// question when the ID exists, then the contact and its tag links in one write.
// It tells nothing: the screen applies its end with tellContactAddSave.
QCoro::Task<ContactAddSave> runContactAddSave(PageGuard page, contactform::ContactSaveValues values);

// A save's end as the user learns it: an error snack bar for a failure; for
// Saved the contact list and "Contact has been added".
void tellContactAddSave(const ContactAddSave &save);

QString contactAddedText();
// Tells the user why Save's write was refused.
void showContactAddRefusal(const supabase::Error &error);
