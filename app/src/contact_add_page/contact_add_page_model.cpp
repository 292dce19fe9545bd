#include "contact_add_page/contact_add_page_model.h"

#include "app_state.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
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

QString contactAddRefusalText(const supabase::Error &error)
{
    if (error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("23503")
        && error.details.contains(QStringLiteral("\"tag\"")))
        return tzVariableText(QStringLiteral("A chosen tag no longer exists. Nothing was saved."),
                              QStringLiteral("Wybrany tag już nie istnieje. Nic nie zostało zapisane."));
    if (error.kind == supabase::ErrorKind::Database && error.code == QStringLiteral("42501"))
        return tzVariableText(QStringLiteral("You may not add this contact to this book. Nothing was saved."),
                              QStringLiteral("Nie możesz dodać tego kontaktu do tej książki. Nic nie zostało zapisane."));
    return withReason(tzVariableText(QStringLiteral("The contact was not added"),
                                     QStringLiteral("Kontakt nie został dodany")),
                      error);
}


QCoro::Task<ContactAddLoadEnd> runContactAddLoad(QPointer<ContactAddPageModel> model)
{
    const TzAppState &state = TzAppState::instance();
    const qint64 listBook = state.listBookID;
    const qint64 handedBook = state.bookID;

    auto books = co_await queryOwnBooks();
    if (!model)
        co_return ContactAddLoadEnd::Gone;
    if (!books) {
        showFormError(withReason(formReadFailedText(), books.error()));
        co_return ContactAddLoadEnd::Failed;
    }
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
        auto groups = co_await queryGroupsOf(*model->loaderBookId);
        if (!model)
            co_return ContactAddLoadEnd::Gone;
        if (!groups) {
            showFormError(withReason(formReadFailedText(), groups.error()));
            co_return ContactAddLoadEnd::Failed;
        }
        model->bookGroupRows = *groups;
    }

    auto tags = co_await queryOwnTags();
    if (!model)
        co_return ContactAddLoadEnd::Gone;
    if (!tags) {
        showFormError(withReason(formReadFailedText(), tags.error()));
        co_return ContactAddLoadEnd::Failed;
    }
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
        auto duplicates = co_await queryDuplicateCid(*cid);
        if (!model)
            co_return ContactAddSaveEnd::Gone;
        if (!duplicates) {
            showFormError(withReason(duplicateCheckFailedText(), duplicates.error()));
            co_return ContactAddSaveEnd::Failed;
        }
        model->duplicateContactRows = *duplicates;
    }
    if (!model->mainFormKey || !model->mainFormKey->validate())
        co_return ContactAddSaveEnd::Invalid;
    if (!model->bookDropDownValue)
        co_return ContactAddSaveEnd::NoBook;

    if (!model->duplicateContactRows.value_or(QList<ContactListViewRow>()).isEmpty()) {
        const bool again = co_await confirmDuplicateCid(tzVariableText(QStringLiteral("Add contact"), QStringLiteral("Dodaj kontakt")));
        if (!model)
            co_return ContactAddSaveEnd::Gone;
        if (!again)
            co_return ContactAddSaveEnd::Declined;
    }

    const TagIds tags = tagIdsFor(model->choiceChipsValues().value_or(QStringList()),
                                  tagIdsByName(model->userTagRows.value_or(QList<TagRow>())));
    if (!tags.unknown.isEmpty()) {
        supabase::Error missing;
        missing.kind = supabase::ErrorKind::Database;
        missing.code = QStringLiteral("23503");
        missing.details = QStringLiteral("Key (tag_id) is not present in table \"tag\".");
        showFormError(contactAddRefusalText(missing));
        co_return ContactAddSaveEnd::Failed;
    }
    const bool listShared = TzAppState::instance().listShared;
    const ContactDraft draft = model->draft(model->hiddenOffered(listShared), false);
    auto inserted = co_await insertContactWithTags(draft, tags.ids);
    if (!model)
        co_return ContactAddSaveEnd::Gone;
    if (!inserted) {
        showFormError(contactAddRefusalText(inserted.error()));
        co_return ContactAddSaveEnd::Failed;
    }
    pushNamed(QStringLiteral("contactListPage"));
    showFormSuccess(contactAddedText());
    co_return ContactAddSaveEnd::Saved;
}
