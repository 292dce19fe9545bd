/*
 * Supplies the add-contact screen's validators and its load and save coroutines, plus the
 * functions that turn their results into snack bars and navigation. Loading takes two steps:
 * readContactAddBooks picks the starting book and the book whose groups are loaded, then
 * readContactAddChoices reads those groups and the user's tags. runContactAddSave looks for
 * contacts with the same ID, checks the form and the book, asks before saving a duplicate, maps
 * the chosen tag names to IDs and inserts. Apart from that question the coroutines return results
 * without showing anything, so a caller passes each result to the matching tell function.
 */
#include "contact_add_page/contact_add_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

using namespace contactform;

void ContactAddPageModel::initState(QWidget *context)
{
    // The shared contact form state is set up first. The two validators below then replace the
    // alias and ID checks with add-screen messages.
    ContactFormModel::initState(context);
    contactAliasTextControllerValidator = [](QWidget *, const QString &t) {
        return checkName(t, tzText(QStringLiteral("jjob1418")));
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
    // A missing tag is checked before the rights failure. Any other error gets the generic write
    // message.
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


ContactAddSave withEnd(ContactAddSave save, ContactAddSaveEnd end)
{
    save.end = end;
    return save;
}

ContactAddSave saveFailed(ContactSaveFailure failure, std::optional<supabase::Error> error = std::nullopt)
{
    ContactAddSave save = ContactAddSave::of(ContactAddSaveEnd::Failed);
    save.failure = failure;
    save.error = std::move(error);
    return save;
}
}  // namespace

QCoro::Task<ContactAddBooks> readContactAddBooks(PageGuard page, qint64 listBook, qint64 handedBook)
{
    auto reading = queryOwnBooks();
    const auto books = co_await std::move(reading);
    if (page.gone())
        co_return ContactAddBooks::of(ContactAddLoadEnd::Gone);
    if (!books)
        co_return ContactAddBooks::of(ContactAddLoadEnd::Failed, books.error());
    ContactAddBooks out = ContactAddBooks::of(ContactAddLoadEnd::Loaded);
    out.books = *books;
    const std::optional<qint64> first = books->isEmpty() ? std::nullopt : std::optional<qint64>(books->first().id());
    // 0 means none for both arguments. Example: with handedBook 0, listBook 7 and books with ids 3
    // and 5, startBook is 3 and loaderBook is 7. With no books and both arguments 0, both stay
    // empty.
    out.startBook = handedBook != 0 ? std::optional<qint64>(handedBook) : first;
    out.loaderBook = listBook != 0 ? std::optional<qint64>(listBook) : first;
    co_return out;
}

QCoro::Task<ContactAddChoices> readContactAddChoices(PageGuard page, std::optional<qint64> loaderBook)
{
    ContactAddChoices out;
    // Without a loader book no groups are read and groups stays empty, but the tags are still
    // read.
    if (loaderBook) {
        auto reading = queryGroupsOf(*loaderBook);
        const auto groups = co_await std::move(reading);
        if (page.gone())
            co_return ContactAddChoices::of(ContactAddLoadEnd::Gone);
        if (!groups)
            co_return ContactAddChoices::of(ContactAddLoadEnd::Failed, groups.error());
        out.groups = *groups;
    }
    auto reading = queryOwnTags();
    const auto tags = co_await std::move(reading);
    if (page.gone())
        co_return ContactAddChoices::of(ContactAddLoadEnd::Gone);
    // A failed tag read still returns the groups already read, together with the error.
    if (!tags) {
        out.end = ContactAddLoadEnd::Failed;
        out.error = tags.error();
        co_return out;
    }
    out.tags = *tags;
    out.end = ContactAddLoadEnd::Loaded;
    co_return out;
}

void tellContactAddLoad(const std::optional<supabase::Error> &error)
{
    if (error)
        showBackendError(*error, BackendOperation::Read);
}

QCoro::Task<ContactAddSave> runContactAddSave(PageGuard page, ContactSaveValues values)
{
    // The duplicate query runs before the check, with 0 for an empty ID; an ID
    // that is no 64-bit number has nothing to look for.
    std::optional<QList<ContactListViewRow>> duplicates;
    // An empty text is looked up as 0 and "42" as 42. When parseCid gives nothing, duplicates
    // stays unset and the save moves on to the form checks.
    const std::optional<qint64> cid = values.idText.isEmpty() ? std::optional<qint64>(0) : parseCid(values.idText);
    if (cid) {
        auto query = queryDuplicateCid(*cid);
        const auto found = co_await std::move(query);
        if (page.gone())
            co_return ContactAddSave::of(ContactAddSaveEnd::Gone);
        if (!found)
            co_return saveFailed(ContactSaveFailure::Read, found.error());
        duplicates = *found;
    }
    // out starts as Failed but carries the duplicates, so even an Invalid or NoBook result hands
    // them back to the caller.
    ContactAddSave out = ContactAddSave::of(ContactAddSaveEnd::Failed);
    out.duplicates = duplicates;
    // The form and book checks come after the duplicate query, so a failed read there ends the
    // save before either check.
    if (!values.formValid)
        co_return withEnd(out, ContactAddSaveEnd::Invalid);
    if (!values.bookChosen)
        co_return withEnd(out, ContactAddSaveEnd::NoBook);

    // An unset or empty duplicate list skips the question.
    if (!duplicates.value_or(QList<ContactListViewRow>()).isEmpty()) {
        auto asking = confirmDuplicateCid(addQuestionTitle());
        const bool again = co_await std::move(asking);
        if (page.gone())
            co_return ContactAddSave::of(ContactAddSaveEnd::Gone);
        if (!again)
            co_return withEnd(out, ContactAddSaveEnd::Declined);
    }

    // Every chosen name must match a known tag. A single unknown name stops the save before
    // anything is written.
    const TagIds tags = tagIdsFor(values.chosenTags.value_or(QStringList()), values.knownTags);
    if (!tags.unknown.isEmpty()) {
        out.failure = ContactSaveFailure::UnknownTag;
        co_return withEnd(out, ContactAddSaveEnd::Failed);
    }
    auto write = insertContactWithTags(values.draft, tags.ids);
    const auto inserted = co_await std::move(write);
    // The write's end is told even when the page has gone meanwhile.
    if (!inserted) {
        // Write failures keep the backend error so that tellContactAddSave can pass it to
        // showContactAddRefusal.
        out.failure = ContactSaveFailure::Write;
        out.error = inserted.error();
        co_return withEnd(out, ContactAddSaveEnd::Failed);
    }
    co_return withEnd(out, ContactAddSaveEnd::Saved);
}

void tellContactAddSave(const ContactAddSave &save)
{
    // Failures are tested before ends, in this order. A Read or Write failure without an error
    // object, and the Invalid, NoBook and Declined ends, show nothing here.
    if (save.failure == ContactSaveFailure::Read && save.error) {
        showBackendError(*save.error, BackendOperation::Read);
    } else if (save.failure == ContactSaveFailure::UnknownTag) {
        showErrorSnackBar(missingTagText());
    } else if (save.failure == ContactSaveFailure::Write && save.error) {
        showContactAddRefusal(*save.error);
    } else if (save.end == ContactAddSaveEnd::Gone) {
        showSaveStopped();
    } else if (save.end == ContactAddSaveEnd::Saved) {
        // A save records the write, opens the contact list, then shows the success snack bar.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(contactAddedText());
    }
}
