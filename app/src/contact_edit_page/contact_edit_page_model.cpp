#include "contact_edit_page/contact_edit_page_model.h"

#include "app_state.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include <QTimer>

using namespace contactform;

void ContactEditPageModel::initState(QWidget *context)
{
    ContactFormModel::initState(context);
    contactAliasTextControllerValidator = [](QWidget *, const QString &t) {
        return checkRequired(t, tzText(QStringLiteral("5nxtz742")));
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
    field->setText(text.value_or(QString()));
    QPointer<TzTextField> f = field;
    QTimer::singleShot(0, f, [f] { f->lineEdit()->setCursorPosition(int(f->text().size())); });
}

}  // namespace

QCoro::Task<ContactEditLoadEnd> runContactEditLoad(QPointer<ContactEditPageModel> model)
{
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    model->contactId = TzAppState::instance().contactID;
    if (model->contactId == 0) {
        pushScreen(QStringLiteral("contactListPage"));
        co_return ContactEditLoadEnd::NoContact;
    }
    const qint64 id = model->contactId;

    auto contacts = co_await queryContact(id);
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    if (!readSucceeded(contacts))
        co_return ContactEditLoadEnd::Failed;
    model->editedContactRows = *contacts;
    // Removed, hidden, no longer shared, or an id of another account: as if none
    // was chosen. Never "first" of an empty answer.
    if (contacts->isEmpty()) {
        pushScreen(QStringLiteral("contactListPage"));
        co_return ContactEditLoadEnd::NoContact;
    }
    const ContactRow contact = contacts->first();

    auto books = co_await queryOwnBooks();
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    if (!readSucceeded(books))
        co_return ContactEditLoadEnd::Failed;
    model->ownBookRows = *books;
    // The contact's book, without the change handler: its answer would reset the
    // group that the steps below set.
    model->setBookQuietly(contact.bookId());
    Q_EMIT model->changed();

    auto tags = co_await queryOwnTags();
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    if (!readSucceeded(tags))
        co_return ContactEditLoadEnd::Failed;
    model->userTagRows = *tags;
    model->tagNames.clear();
    for (const TagRow &t : *tags)
        model->tagNames.append(t.name());
    Q_EMIT model->changed();

    auto links = co_await queryContactTags(id);
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    if (!readSucceeded(links))
        co_return ContactEditLoadEnd::Failed;
    model->contactTagRows = *links;
    model->selectedTagNames.clear();
    for (const TagContactListViewRow &l : *links)
        if (const auto name = l.name())
            model->selectedTagNames.append(*name);
    model->tagsKnown = true;
    Q_EMIT model->changed();

    auto groups = co_await queryGroupsOf(contact.bookId());
    if (!model)
        co_return ContactEditLoadEnd::Gone;
    if (!readSucceeded(groups))
        co_return ContactEditLoadEnd::Failed;
    model->bookGroupRows = *groups;
    // A book changed by the user meanwhile keeps the groups its own read brings.
    if (!groups->isEmpty() && model->bookDropDownValue == contact.bookId()) {
        model->setGroupOptions(*groups);
        Q_EMIT model->changed();
    }

    // From here on nothing waits: the fields are filled in one go.
    if (model->bookDropDownValue == contact.bookId()) {
        const std::optional<qint64> group = contact.groupId();
        model->assignGroupSwitchValue = group.has_value();
        model->groupId = group;
        model->groupDropDownValue = group;
        model->groupDropDownValueController->setValue(group);
    }
    setLoadedText(model->contactIDField, QString::number(contact.cid()));
    setLoadedText(model->contactAliasField, contact.alias());
    setLoadedText(model->contactCompanyField, contact.company());
    setLoadedText(model->contactPersonField, contact.person());
    setLoadedText(model->contactEmailField, contact.email());
    setLoadedText(model->contactPhoneField, contact.phone());
    setLoadedText(model->contactDescriptionField, contact.description());
    model->favouriteSwitchValue = contact.favourite();
    model->hiddenSwitchValue = contact.hidden();
    model->loadedHidden = contact.hidden();
    model->activeSwitchValue = contact.active();
    // A picture uploaded meanwhile stays; the stored address is kept as it is, so
    // Save writes it back unchanged (the picture shows only http(s) addresses).
    if (model->uploadedFileUrl.isEmpty())
        model->avatarUrl = contact.avatarUrl();
    model->contactLoaded = true;
    Q_EMIT model->changed();
    co_return ContactEditLoadEnd::Loaded;
}

QCoro::Task<ContactEditSaveEnd> runContactEditSave(QPointer<ContactEditPageModel> model)
{
    if (!model)
        co_return ContactEditSaveEnd::Gone;
    if (!model->contactLoaded)
        co_return ContactEditSaveEnd::NotLoaded;
    Q_EMIT model->mainTabWanted();

    // Only a valid ID is looked for; the contact itself is left out.
    if (const auto cid = parseCid(textOf(model->contactIDField))) {
        const qint64 wanted = *cid;
        const qint64 self = model->contactId;
        auto duplicates = co_await queryDuplicateCid(wanted, self);
        if (!model)
            co_return ContactEditSaveEnd::Gone;
        if (!readSucceeded(duplicates))
            co_return ContactEditSaveEnd::Failed;
        model->duplicateContactRows = *duplicates;
    } else {
        model->duplicateContactRows = QList<ContactListViewRow>();
    }
    if (!model->mainFormKey || !model->mainFormKey->validate())
        co_return ContactEditSaveEnd::Invalid;
    if (!model->bookDropDownValue)
        co_return ContactEditSaveEnd::NoBook;
    if (!model->duplicateContactRows->isEmpty()) {
        const QString title = tzVariableText(QStringLiteral("Edit contact"), QStringLiteral("Edytuj kontakt"));
        const bool again = co_await confirmDuplicateCid(title);
        if (!model)
            co_return ContactEditSaveEnd::Gone;
        if (!again)
            co_return ContactEditSaveEnd::Declined;
    }

    // Tags: only when the chips were shown, then exactly the chosen ones (none too).
    std::optional<QList<qint64>> tagIds;
    if (const auto chosen = model->choiceChipsValues()) {
        QHash<QString, qint64> known = tagIdsByName(model->contactTagRows.value_or(QList<TagContactListViewRow>()));
        known.insert(tagIdsByName(model->userTagRows.value_or(QList<TagRow>())));
        const TagIds ids = tagIdsFor(*chosen, known);
        if (!ids.unknown.isEmpty()) {
            showErrorSnackBar(missingTagText());
            co_return ContactEditSaveEnd::Failed;
        }
        tagIds = ids.ids;
    }
    const bool listShared = TzAppState::instance().listShared;
    const ContactDraft draft = model->draft(model->hiddenOffered(listShared), model->loadedHidden);
    auto write = updateContactWithTags(model->contactId, draft, tagIds);
    auto updated = co_await std::move(write);
    if (!model)
        co_return ContactEditSaveEnd::Gone;
    if (!updated) {
        showContactEditRefusal(updated.error());
        co_return ContactEditSaveEnd::Failed;
    }
    // No row changed: removed, hidden or no longer editable; nothing was written.
    if (!*updated) {
        showErrorSnackBar(contactNotChangedText());
        co_return ContactEditSaveEnd::Refused;
    }
    pushScreen(QStringLiteral("contactListPage"));
    showSuccessSnackBar(contactSavedText());
    co_return ContactEditSaveEnd::Saved;
}
