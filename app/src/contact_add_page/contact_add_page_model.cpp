#include "contact_add_page/contact_add_page_model.h"

#include "app_state.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

using namespace contactform;

void ContactAddPageModel::initState(QWidget *context)
{
    ContactFormModel::initState(context);
    contactAliasTextControllerValidator = [](QWidget *, const QString &t) {
        return checkRequired(t, tzText(QStringLiteral("jjob1418")));
    };
    contactIDTextControllerValidator = [](QWidget *, const QString &t) {
        return checkCid(t, tzText(QStringLiteral("nq54lvus")));
    };
    // The starting picture needs no query: it is there from the first frame.
    avatarUrl = defaultAvatarUrl();
}

QString contactAddedText()
{
    return tzVariableText(QStringLiteral("Contact has been added"), QStringLiteral("Kontakt został dodany"));
}

void showContactAddRefusal(const supabase::Error &error)
{
    if (isMissingTag(error)) {
        showErrorSnackBar(missingTagText());
        return;
    }
    if (classifyBackendError(error) == BackendFailure::MissingRight) {
        showErrorSnackBar(tzVariableText(QStringLiteral("You may not add this contact to this book. Nothing was saved."),
                                         QStringLiteral("Nie możesz dodać tego kontaktu do tej książki. Nic nie "
                                                        "zostało zapisane.")));
        return;
    }
    showBackendError(error, BackendOperation::Write);
}

namespace {
QString addQuestionTitle() { return tzVariableText(QStringLiteral("Add contact"), QStringLiteral("Dodaj kontakt")); }
}  // namespace

QCoro::Task<ContactAddLoadEnd> runContactAddLoad(QPointer<ContactAddPageModel> model)
{
    const TzAppState &state = TzAppState::instance();
    const qint64 listBook = state.listBookID;
    const qint64 handedBook = state.bookID;

    auto books = co_await queryOwnBooks();
    if (!model)
        co_return ContactAddLoadEnd::Gone;
    if (!readSucceeded(books))
        co_return ContactAddLoadEnd::Failed;
    model->ownBookRows = *books;
    // The drop-down's starting book, fixed once: the handed book, else the first own.
    if (!model->bookDropDownValue) {
        std::optional<qint64> start;
        if (handedBook != 0)
            start = handedBook;
        else if (!books->isEmpty())
            start = books->first().id();
        model->setBookQuietly(start);
    }
    if (listBook != 0)
        model->loaderBookId = listBook;
    else if (!books->isEmpty())
        model->loaderBookId = books->first().id();
    Q_EMIT model->changed();

    if (model->loaderBookId) {
        const qint64 loaderBook = *model->loaderBookId;
        auto groups = co_await queryGroupsOf(loaderBook);
        if (!model)
            co_return ContactAddLoadEnd::Gone;
        if (!readSucceeded(groups))
            co_return ContactAddLoadEnd::Failed;
        model->bookGroupRows = *groups;
    }

    auto tags = co_await queryOwnTags();
    if (!model)
        co_return ContactAddLoadEnd::Gone;
    if (!readSucceeded(tags))
        co_return ContactAddLoadEnd::Failed;
    model->userTagRows = *tags;
    model->tagNames.clear();
    for (const TagRow &t : *tags)
        model->tagNames.append(t.name());
    Q_EMIT model->changed();

    // The loader's groups, unless the user has chosen another book meanwhile (its
    // own group read answers for it).
    const QList<GroupRow> groups = model->bookGroupRows.value_or(QList<GroupRow>());
    if (!groups.isEmpty() && model->bookDropDownValue == model->loaderBookId) {
        model->assignGroupSwitchValue = true;
        model->setGroupOptions(groups);
        Q_EMIT model->changed();
    }
    if (!model->bookDropDownValue) {
        model->noBookToSaveInto = true;
        Q_EMIT model->changed();
        co_return ContactAddLoadEnd::NoBook;
    }
    co_return ContactAddLoadEnd::Loaded;
}

QCoro::Task<ContactAddSaveEnd> runContactAddSave(QPointer<ContactAddPageModel> model)
{
    if (!model)
        co_return ContactAddSaveEnd::Gone;
    Q_EMIT model->mainTabWanted();

    // The duplicate query runs before the check, with 0 for an empty ID; an ID
    // that is no 64-bit number has nothing to look for.
    const QString idText = textOf(model->contactIDField);
    const std::optional<qint64> cid = idText.isEmpty() ? std::optional<qint64>(0) : parseCid(idText);
    if (cid) {
        const qint64 wanted = *cid;
        auto duplicates = co_await queryDuplicateCid(wanted);
        if (!model)
            co_return ContactAddSaveEnd::Gone;
        if (!readSucceeded(duplicates))
            co_return ContactAddSaveEnd::Failed;
        model->duplicateContactRows = *duplicates;
    }
    if (!model->mainFormKey || !model->mainFormKey->validate())
        co_return ContactAddSaveEnd::Invalid;
    if (!model->bookDropDownValue)
        co_return ContactAddSaveEnd::NoBook;

    if (!model->duplicateContactRows.value_or(QList<ContactListViewRow>()).isEmpty()) {
        const QString title = addQuestionTitle();
        const bool again = co_await confirmDuplicateCid(title);
        if (!model)
            co_return ContactAddSaveEnd::Gone;
        if (!again)
            co_return ContactAddSaveEnd::Declined;
    }

    const TagIds tags = tagIdsFor(model->choiceChipsValues().value_or(QStringList()),
                                  tagIdsByName(model->userTagRows.value_or(QList<TagRow>())));
    if (!tags.unknown.isEmpty()) {
        showErrorSnackBar(missingTagText());
        co_return ContactAddSaveEnd::Failed;
    }
    const bool listShared = TzAppState::instance().listShared;
    const ContactDraft draft = model->draft(model->hiddenOffered(listShared), false);
    auto write = insertContactWithTags(draft, tags.ids);
    auto inserted = co_await std::move(write);
    if (!model)
        co_return ContactAddSaveEnd::Gone;
    if (!inserted) {
        showContactAddRefusal(inserted.error());
        co_return ContactAddSaveEnd::Failed;
    }
    pushScreen(QStringLiteral("contactListPage"));
    showSuccessSnackBar(contactAddedText());
    co_return ContactAddSaveEnd::Saved;
}
