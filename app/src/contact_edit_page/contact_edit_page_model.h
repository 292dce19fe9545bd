#pragma once

#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/tag_contact_list_view.h"
#include "components/forms/contact/contact_form_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <optional>

// The contact as the screen read it into the form: Save writes only what
// differs from it, so what another computer or account saved since stays.
struct ContactEditBaseline
{
    contactform::ContactDraft draft;
    QList<qint64> tagIds;  // the user's own tags linked to the contact
};

// The edit-contact screen's model: the shared contact form plus the contact as
// stored and its tags.
class ContactEditPageModel final : public ContactFormModel
{
    Q_OBJECT
public:
    void initState(QWidget *context) override;

    // The contact being edited (TzAppState.contactID when the screen opened).
    qint64 contactId = 0;
    std::optional<QList<ContactRow>> editedContactRows;
    std::optional<QList<TagContactListViewRow>> contactTagRows;
    std::optional<QList<GroupRow>> bookGroupRows;
    // The names of the contact's tags as read: the chips' first selection.
    QStringList selectedTagNames;
    // The contact's tags are known: the chips may be shown.
    bool tagsKnown = false;
    // The contact as read (its "hidden" stands for the switch while that is not
    // offered), then as last saved from this screen.
    ContactEditBaseline loaded;
    // The whole contact has been read into the form; only then may Save write.
    bool contactLoaded = false;

    // Fills every field from the contact as read, in one go, and keeps it as the
    // draft Save compares with. A book the user changed meanwhile keeps its own
    // groups; a picture uploaded meanwhile stays, and so does every text, switch
    // or choice the user set meanwhile (each then a change of the contact).
    void fillFrom(const ContactRow &contact);
};

enum class ContactEditLoadEnd { Loaded, NoContact, Failed, Gone };
// UploadFailed: a picture upload the Save waited for failed (the upload said so);
// nothing saved.
// Unchanged: the form holds the contact as read; nothing was written.
enum class ContactEditSaveEnd {
    NotLoaded,
    Invalid,
    NoBook,
    Declined,
    Failed,
    Refused,
    Saved,
    Gone,
    UploadFailed,
    Unchanged
};

// ---- Opening, in two reads: the contact and the own books (the book shown at
// once), then the own tags, the contact's tags and the groups of its book.

struct ContactEditContact
{
    ContactEditLoadEnd end = ContactEditLoadEnd::Failed;
    std::optional<supabase::Error> error;       // for Failed
    std::optional<QList<ContactRow>> contacts;  // the contact's read, when it answered
    std::optional<QList<BookRow>> books;

    static ContactEditContact of(ContactEditLoadEnd end, std::optional<supabase::Error> error = std::nullopt)
    {
        ContactEditContact read;
        read.end = end;
        read.error = std::move(error);
        return read;
    }
};
// None, or one the user cannot read (removed, hidden, no longer shared, another
// account's): NoContact, and the screen shows the contact list. An id of 0 reads
// nothing.
QCoro::Task<ContactEditContact> readContactToEdit(PageGuard page, qint64 contactId);

struct ContactEditChoices
{
    ContactEditLoadEnd end = ContactEditLoadEnd::Failed;  // Loaded or Failed (or Gone)
    std::optional<supabase::Error> error;                 // for Failed
    std::optional<QList<TagRow>> tags;
    std::optional<QList<TagContactListViewRow>> links;
    std::optional<QList<GroupRow>> groups;

    static ContactEditChoices of(ContactEditLoadEnd end)
    {
        ContactEditChoices read;
        read.end = end;
        return read;
    }
};
QCoro::Task<ContactEditChoices> readContactEditChoices(PageGuard page, qint64 contactId, qint64 bookId);

// Tells the user how an opening read ended when it did not: the error snack bar
// for a failure; the contact list for no contact.
void tellContactEditLoad(ContactEditLoadEnd end, const std::optional<supabase::Error> &error);

// ---- Save

struct ContactEditSave
{
    ContactEditSaveEnd end = ContactEditSaveEnd::Failed;
    contactform::ContactSaveFailure failure = contactform::ContactSaveFailure::None;
    std::optional<supabase::Error> error;  // for a failed read or write
    // The duplicate query's answer (empty when the ID is none to look for).
    std::optional<QList<ContactListViewRow>> duplicates;
    // For Saved: the contact as this save left it on the screen, the next
    // Save's baseline.
    std::optional<ContactEditBaseline> stored;

    static ContactEditSave of(ContactEditSaveEnd end)
    {
        ContactEditSave save;
        save.end = end;
        return save;
    }
};

// Save: nothing when the form differs in nothing from `loaded` (Unchanged);
// else the duplicate query (the contact itself left out), the form's check, the
// question when another contact has the ID, then the changed columns and the
// caller's tag links added or removed in one write; an update of no row is a
// refusal. It tells nothing: the screen applies its end with tellContactEditSave.
QCoro::Task<ContactEditSave> runContactEditSave(PageGuard page, qint64 contactId, contactform::ContactSaveValues values,
                                                ContactEditBaseline loaded);

// A save's end as the user learns it: an error snack bar for a failure or a
// refusal; for Saved the contact list and "Contact has been saved"; for
// Unchanged the contact list and a note that there was nothing to save.
void tellContactEditSave(const ContactEditSave &save);

QString contactSavedText();
// Tells the user why Save's write was refused.
void showContactEditRefusal(const supabase::Error &error);
QString contactNotChangedText();
