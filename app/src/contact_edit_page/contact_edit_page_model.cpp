/*
 * Holds the edit-contact screen's logic outside the widget: field validators, the opening reads,
 * filling the form from the read row, the save and how each end is reported. readContactToEdit
 * reads the contact and then the user's books; readContactEditChoices then reads tags, the
 * contact's tag links and a book's groups, one after another. fillFrom records the read values in
 * loaded.draft, the baseline that runContactEditSave diffs against. A Saved result carries the
 * written values in stored, for use as the next baseline. Each read checks the page guard after
 * every await and ends with Gone once the page has gone.
 */
#include "contact_edit_page/contact_edit_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "components/frame/read_text.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QTimer>

using namespace contactform;

void ContactEditPageModel::initState(QWidget *context)
{
    // The shared form setup runs first; the two validators below then check the name with
    // checkName and the ID with checkCid, each with this screen's own message.
    ContactFormModel::initState(context);
    contactAliasTextControllerValidator = [](QWidget *, const QString &t) {
        return checkName(t, tzText(QStringLiteral("5nxtz742")));
    };
    contactIDTextControllerValidator = [](QWidget *, const QString &t) {
        return checkCid(t, tzText(QStringLiteral("x6jvspzf")));
    };
}

QString contactSavedText()
{
    return tzVariableText(QStringLiteral("Contact has been saved"), QStringLiteral("Kontakt został zapisany"));
}

// Shown for the Refused save end, when the update matched no row.
QString contactNotChangedText()
{
    return tzVariableText(
        QStringLiteral("The contact was not saved: it was removed or hidden, or you may no longer edit it."),
        QStringLiteral("Kontakt nie został zapisany: został usunięty lub ukryty albo nie możesz go już edytować."));
}

// A missing tag is checked first, then a missing right, which gets its own text; any other error
// takes the generic write message.
void showContactEditRefusal(const supabase::Error &error)
{
    if (isMissingTag(error)) {
        showErrorSnackBar(missingTagText());
        return;
    }
    // A shared contact moved into a book of another owner, or a row its editor
    // could no longer read back.
    if (classifyBackendError(error) == BackendFailure::MissingRight) {
        showErrorSnackBar(tzVariableText(QStringLiteral("The contact cannot be saved in this book. Nothing was saved."),
                                         QStringLiteral("Kontaktu nie można zapisać w tej książce. Nic nie zostało "
                                                        "zapisane.")));
        return;
    }
    showBackendError(error, BackendOperation::Write);
}

namespace {

QueryFn byColumn(const char *column, qint64 value)
{
    // The column pointer is captured, not copied, so callers pass string literals.
    return [column, value](PostgrestQuery q) { return eqOrNull(q, QString::fromLatin1(column), QJsonValue(value)); };
}

QCoro::Task<supabase::Result<QList<ContactRow>>> queryContact(qint64 id)
{
    return ContactTable().queryRows(byColumn("id", id));
}

QCoro::Task<supabase::Result<QList<TagContactListViewRow>>> queryContactTags(qint64 id)
{
    return TagContactListViewTable().queryRows(byColumn("contact_id", id));
}

// Sets a field's text and, after the next frame, places the cursor after it.
// Returns what Save compares the field with: the text the field took from the
// read (as the field holds it), or the read text when the user typed first.
QString setLoadedText(const QPointer<TzTextField> &field, const std::optional<QString> &text)
{
    const QString read = text.value_or(QString());
    // Without a field, the read text itself becomes the baseline.
    if (!field)
        return read;
    fillReadText(field, read);
    QPointer<TzTextField> f = field;
    // The cursor moves on the next event-loop turn; with the field as the timer's context, the
    // call is dropped if the field is destroyed first.
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
    return f->lineEdit()->isModified() ? read : f->text();
}

}  // namespace

void ContactEditPageModel::fillFrom(const ContactRow &contact)
{
    // What the user set before the read answered stays: the switches, and the
    // group chosen (no group is choosable before this read).
    if (bookDropDownValue == contact.bookId()) {
        // Example: a row with group 7 turns the switch on and sets groupId to 7; a row without a
        // group turns it off, leaving groupId empty.
        const std::optional<qint64> group = contact.groupId();
        choices.fill(assignGroupSwitchValue, group.has_value());
        groupDropDownValueController->fillRead(group);
        groupDropDownValue = groupDropDownValueController->value();
        groupId = assignGroupSwitchValue ? groupDropDownValue : std::nullopt;
    }
    contactform::ContactDraft &read = loaded.draft;
    read.bookId = contact.bookId();
    read.groupId = contact.groupId();
    read.cid = contact.cid();
    // The baseline's ID comes from the row's number above, so the text this returns is not kept.
    setLoadedText(contactIDField, QString::number(contact.cid()));
    read.alias = setLoadedText(contactAliasField, contact.alias());
    read.company = setLoadedText(contactCompanyField, contact.company());
    read.person = setLoadedText(contactPersonField, contact.person());
    read.email = setLoadedText(contactEmailField, contact.email());
    read.phone = setLoadedText(contactPhoneField, contact.phone());
    read.description = setLoadedText(contactDescriptionField, contact.description());
    choices.fill(favouriteSwitchValue, contact.favourite());
    choices.fill(hiddenSwitchValue, contact.hidden());
    choices.fill(activeSwitchValue, contact.active());
    // The baseline flags come from the row, whatever the switches hold after fill.
    read.favourite = contact.favourite();
    read.hidden = contact.hidden();
    read.active = contact.active();
    // A picture uploaded meanwhile stays (a change); the stored address is kept
    // as it is (the picture shows only http(s) addresses).
    read.avatarUrl = contact.avatarUrl();
    // The shown picture follows the row only when nothing was uploaded, so the upload still
    // differs from read.avatarUrl at Save.
    if (uploadedFileUrl.isEmpty())
        avatarUrl = contact.avatarUrl();
    contactLoaded = true;
}

QCoro::Task<ContactEditContact> readContactToEdit(PageGuard page, qint64 contactId)
{
    // ID 0 stands for no chosen contact and ends as NoContact without a query.
    if (contactId == 0)
        co_return ContactEditContact::of(ContactEditLoadEnd::NoContact);
    auto reading = queryContact(contactId);
    const auto contacts = co_await std::move(reading);
    if (page.gone())
        co_return ContactEditContact::of(ContactEditLoadEnd::Gone);
    if (!contacts)
        co_return ContactEditContact::of(ContactEditLoadEnd::Failed, contacts.error());
    // Never "first" of an empty answer.
    ContactEditContact out = ContactEditContact::of(ContactEditLoadEnd::NoContact);
    // The rows are kept even when empty; an empty answer ends as NoContact, which
    // tellContactEditLoad turns into a return to the list.
    out.contacts = *contacts;
    if (contacts->isEmpty())
        co_return out;

    auto booksReading = queryOwnBooks();
    const auto books = co_await std::move(booksReading);
    if (page.gone())
        co_return ContactEditContact::of(ContactEditLoadEnd::Gone);
    // A failed books read still returns the contact rows, with the end set to Failed.
    if (!books) {
        out.end = ContactEditLoadEnd::Failed;
        out.error = books.error();
        co_return out;
    }
    out.end = ContactEditLoadEnd::Loaded;
    out.books = *books;
    co_return out;
}

QCoro::Task<ContactEditChoices> readContactEditChoices(PageGuard page, qint64 contactId, qint64 bookId)
{
    // The three reads run in turn; the first failure returns what was read so far with its error,
    // and only after all three is the end set to Loaded.
    ContactEditChoices out;
    auto tagsReading = queryOwnTags();
    const auto tags = co_await std::move(tagsReading);
    if (page.gone())
        co_return ContactEditChoices::of(ContactEditLoadEnd::Gone);
    if (!tags) {
        out.error = tags.error();
        co_return out;
    }
    out.tags = *tags;

    auto linksReading = queryContactTags(contactId);
    const auto links = co_await std::move(linksReading);
    if (page.gone())
        co_return ContactEditChoices::of(ContactEditLoadEnd::Gone);
    if (!links) {
        out.error = links.error();
        co_return out;
    }
    out.links = *links;

    auto groupsReading = queryGroupsOf(bookId);
    const auto groups = co_await std::move(groupsReading);
    if (page.gone())
        co_return ContactEditChoices::of(ContactEditLoadEnd::Gone);
    if (!groups) {
        out.error = groups.error();
        co_return out;
    }
    out.groups = *groups;
    out.end = ContactEditLoadEnd::Loaded;
    co_return out;
}

void tellContactEditLoad(ContactEditLoadEnd end, const std::optional<supabase::Error> &error)
{
    // NoContact goes back to the list even without an error; other ends show only an error they
    // carry.
    if (end == ContactEditLoadEnd::NoContact)
        pushScreen(QStringLiteral("contactListPage"));
    else if (error)
        showBackendError(*error, BackendOperation::Read);
}

namespace {

ContactEditSave withEnd(ContactEditSave save, ContactEditSaveEnd end)
{
    // The copy keeps the duplicates, failure and error already set.
    save.end = end;
    return save;
}

QString editQuestionTitle() { return tzVariableText(QStringLiteral("Edit contact"), QStringLiteral("Edytuj kontakt")); }

}  // namespace

QCoro::Task<ContactEditSave> runContactEditSave(PageGuard page, qint64 contactId, ContactSaveValues values,
                                                ContactEditBaseline loaded)
{
    // Only what differs from the contact as read is written: the columns, and of
    // the links only those the user added or removed on the Tags tab (a tab never
    // shown changes none).
    const QJsonObject fields = changedColumns(loaded.draft, values.draft);
    // When the Tags tab was never shown, chosen equals the loaded IDs, so tagChanges finds nothing
    // and unknown stays empty.
    TagIds chosen{loaded.tagIds, {}};
    if (values.chosenTags)
        chosen = tagIdsFor(*values.chosenTags, values.knownTags);
    const TagChanges tags = tagChanges(loaded.tagIds, chosen.ids);
    // A save with nothing to write ends here, before the duplicate lookup or any validity check.
    if (fields.isEmpty() && tags.isEmpty() && chosen.unknown.isEmpty())
        co_return ContactEditSave::of(ContactEditSaveEnd::Unchanged);

    // Only a valid ID is looked for; the contact itself is left out.
    ContactEditSave out = ContactEditSave::of(ContactEditSaveEnd::Failed);
    out.duplicates = QList<ContactListViewRow>();
    // An ID that does not parse skips the lookup, leaving duplicates an empty list.
    if (const auto cid = parseCid(values.idText)) {
        auto query = queryDuplicateCid(*cid, contactId);
        const auto found = co_await std::move(query);
        if (page.gone())
            co_return ContactEditSave::of(ContactEditSaveEnd::Gone);
        if (!found) {
            ContactEditSave failed = ContactEditSave::of(ContactEditSaveEnd::Failed);
            failed.failure = ContactSaveFailure::Read;
            failed.error = found.error();
            co_return failed;
        }
        out.duplicates = *found;
    }
    // The duplicates found so far stay on the Invalid and NoBook ends as well.
    if (!values.formValid)
        co_return withEnd(out, ContactEditSaveEnd::Invalid);
    if (!values.bookChosen)
        co_return withEnd(out, ContactEditSaveEnd::NoBook);
    // Only a duplicate ID asks the user; declining ends without writing.
    if (!out.duplicates->isEmpty()) {
        auto asking = confirmDuplicateCid(editQuestionTitle());
        const bool again = co_await std::move(asking);
        if (page.gone())
            co_return ContactEditSave::of(ContactEditSaveEnd::Gone);
        if (!again)
            co_return withEnd(out, ContactEditSaveEnd::Declined);
    }
    // Tag names with no known ID stop the save only after the duplicate question, and before any
    // write.
    if (!chosen.unknown.isEmpty()) {
        out.failure = ContactSaveFailure::UnknownTag;
        co_return withEnd(out, ContactEditSaveEnd::Failed);
    }

    auto write = updateContactChanges(contactId, fields, tags);
    const auto updated = co_await std::move(write);
    // The write's end is told even when the page has gone meanwhile.
    if (!updated) {
        out.failure = ContactSaveFailure::Write;
        out.error = updated.error();
        co_return withEnd(out, ContactEditSaveEnd::Failed);
    }
    // No row changed: removed, hidden or no longer editable; nothing was written.
    if (!*updated)
        co_return withEnd(out, ContactEditSaveEnd::Refused);
    // The written draft and tag IDs become the baseline a later Save compares with.
    out.stored = ContactEditBaseline{values.draft, chosen.ids};
    co_return withEnd(out, ContactEditSaveEnd::Saved);
}

void tellContactEditSave(const ContactEditSave &save)
{
    // Failures are checked before ends; Invalid, NoBook, Declined and a Failed end without an
    // error show nothing here.
    if (save.failure == ContactSaveFailure::Read && save.error) {
        showBackendError(*save.error, BackendOperation::Read);
    } else if (save.failure == ContactSaveFailure::UnknownTag) {
        showErrorSnackBar(missingTagText());
    } else if (save.failure == ContactSaveFailure::Write && save.error) {
        showContactEditRefusal(*save.error);
    } else if (save.end == ContactEditSaveEnd::Refused) {
        showErrorSnackBar(contactNotChangedText());
    } else if (save.end == ContactEditSaveEnd::Gone) {
        showSaveStopped();
    } else if (save.end == ContactEditSaveEnd::Saved) {
        // A successful write is noted before the return to the list and the success message.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(contactSavedText());
    } else if (save.end == ContactEditSaveEnd::Unchanged) {
        // Back to the list as after a save, saying that nothing was written.
        pushScreen(QStringLiteral("contactListPage"));
        showNothingToSave();
    }
}
