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

QString contactNotChangedText()
{
    return tzVariableText(
        QStringLiteral("The contact was not saved: it was removed or hidden, or you may no longer edit it."),
        QStringLiteral("Kontakt nie został zapisany: został usunięty lub ukryty albo nie możesz go już edytować."));
}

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
void setLoadedText(const QPointer<TzTextField> &field, const std::optional<QString> &text)
{
    if (!field)
        return;
    fillReadText(field, text.value_or(QString()));
    QPointer<TzTextField> f = field;
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
}

}  // namespace

void ContactEditPageModel::fillFrom(const ContactRow &contact)
{
    // What the user set before the read answered stays: the switches, and the
    // group chosen (no group is choosable before this read).
    if (bookDropDownValue == contact.bookId()) {
        const std::optional<qint64> group = contact.groupId();
        choices.fill(assignGroupSwitchValue, group.has_value());
        groupDropDownValueController->fillRead(group);
        groupDropDownValue = groupDropDownValueController->value();
        groupId = assignGroupSwitchValue ? groupDropDownValue : std::nullopt;
    }
    setLoadedText(contactIDField, QString::number(contact.cid()));
    setLoadedText(contactAliasField, contact.alias());
    setLoadedText(contactCompanyField, contact.company());
    setLoadedText(contactPersonField, contact.person());
    setLoadedText(contactEmailField, contact.email());
    setLoadedText(contactPhoneField, contact.phone());
    setLoadedText(contactDescriptionField, contact.description());
    choices.fill(favouriteSwitchValue, contact.favourite());
    choices.fill(hiddenSwitchValue, contact.hidden());
    loadedHidden = contact.hidden();
    choices.fill(activeSwitchValue, contact.active());
    // A picture uploaded meanwhile stays; the stored address is kept as it is, so
    // Save writes it back unchanged (the picture shows only http(s) addresses).
    if (uploadedFileUrl.isEmpty())
        avatarUrl = contact.avatarUrl();
    contactLoaded = true;
}

QCoro::Task<ContactEditContact> readContactToEdit(PageGuard page, qint64 contactId)
{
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
    out.contacts = *contacts;
    if (contacts->isEmpty())
        co_return out;

    auto booksReading = queryOwnBooks();
    const auto books = co_await std::move(booksReading);
    if (page.gone())
        co_return ContactEditContact::of(ContactEditLoadEnd::Gone);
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
    if (end == ContactEditLoadEnd::NoContact)
        pushScreen(QStringLiteral("contactListPage"));
    else if (error)
        showBackendError(*error, BackendOperation::Read);
}

namespace {

ContactEditSave withEnd(ContactEditSave save, ContactEditSaveEnd end)
{
    save.end = end;
    return save;
}

QString editQuestionTitle() { return tzVariableText(QStringLiteral("Edit contact"), QStringLiteral("Edytuj kontakt")); }

}  // namespace

QCoro::Task<ContactEditSave> runContactEditSave(PageGuard page, qint64 contactId, ContactSaveValues values)
{
    // Only a valid ID is looked for; the contact itself is left out.
    ContactEditSave out = ContactEditSave::of(ContactEditSaveEnd::Failed);
    out.duplicates = QList<ContactListViewRow>();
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
    if (!values.formValid)
        co_return withEnd(out, ContactEditSaveEnd::Invalid);
    if (!values.bookChosen)
        co_return withEnd(out, ContactEditSaveEnd::NoBook);
    if (!out.duplicates->isEmpty()) {
        auto asking = confirmDuplicateCid(editQuestionTitle());
        const bool again = co_await std::move(asking);
        if (page.gone())
            co_return ContactEditSave::of(ContactEditSaveEnd::Gone);
        if (!again)
            co_return withEnd(out, ContactEditSaveEnd::Declined);
    }

    // Tags: only when the chips were shown, then exactly the chosen ones (none too).
    std::optional<QList<qint64>> tagIds;
    if (values.chosenTags) {
        const TagIds ids = tagIdsFor(*values.chosenTags, values.knownTags);
        if (!ids.unknown.isEmpty()) {
            out.failure = ContactSaveFailure::UnknownTag;
            co_return withEnd(out, ContactEditSaveEnd::Failed);
        }
        tagIds = ids.ids;
    }
    auto write = updateContactWithTags(contactId, values.draft, tagIds);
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
    co_return withEnd(out, ContactEditSaveEnd::Saved);
}

void tellContactEditSave(const ContactEditSave &save)
{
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
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(contactSavedText());
    }
}
