#pragma once

#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/tag_contact_list_view.h"
#include "components/forms/contact/contact_form_model.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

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
    // "hidden" as read, written back while the Hidden switch is not offered.
    bool loadedHidden = false;
    // The whole contact has been read into the form; only then may Save write.
    bool contactLoaded = false;
};

enum class ContactEditLoadEnd { Loaded, NoContact, Failed, Gone };
enum class ContactEditSaveEnd { NotLoaded, Invalid, NoBook, Declined, Failed, Refused, Saved, Gone };

// Opening: the contact (none, or one the user cannot read: the contact list is
// pushed), the own books, the book set without its change handler, the own tags,
// the contact's tags, the groups of its book, then every field.
QCoro::Task<ContactEditLoadEnd> runContactEditLoad(QPointer<ContactEditPageModel> model);
// Save: the duplicate query (the contact itself left out), the form's check, the
// question when another contact has the ID, then the contact and the caller's tag
// links in one write; an update of no row is a refusal.
QCoro::Task<ContactEditSaveEnd> runContactEditSave(QPointer<ContactEditPageModel> model);

QString contactSavedText();
// Tells the user why Save's write was refused.
void showContactEditRefusal(const supabase::Error &error);
QString contactNotChangedText();
