#pragma once

#include "components/forms/contact/contact_form_model.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

// The add-contact screen's model: the shared contact form plus what only this
// screen reads when it opens.
class ContactAddPageModel final : public ContactFormModel
{
    Q_OBJECT
public:
    void initState(QWidget *context) override;

    // The book whose groups the loader offers: the book the contact list shows, or
    // the user's first own book when it shows none. Kept here: the contact list's
    // own selection is not touched.
    std::optional<qint64> loaderBookId;
    std::optional<QList<GroupRow>> bookGroupRows;
    // True once the loader has ended and found no book to save into.
    bool noBookToSaveInto = false;
};

enum class ContactAddLoadEnd { Loaded, NoBook, Failed, Gone };
// NotLoaded: the opening's read had failed; it was read again and nothing saved.
enum class ContactAddSaveEnd { NotLoaded, Invalid, NoBook, Declined, Failed, Saved, Gone };

// Opening: the own books (the drop-down's options and its starting book), the
// groups of the loader's book, the own tags.
QCoro::Task<ContactAddLoadEnd> runContactAddLoad(QPointer<ContactAddPageModel> model);
// Save: the duplicate query, the form's check, the question when the ID exists,
// the contact and its tag links in one write, the contact list, the snack bar.
QCoro::Task<ContactAddSaveEnd> runContactAddSave(QPointer<ContactAddPageModel> model);

QString contactAddedText();
// Tells the user why Save's write was refused.
void showContactAddRefusal(const supabase::Error &error);
