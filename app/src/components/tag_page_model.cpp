/*
 * Backs the add-tag and edit-tag screens: the validator for the name, the heading and the draft,
 * and two coroutines that load the tag the app state points at and save the typed name. runTagLoad
 * reads TzAppState's tagID, awaits loadTag, stores the rows in the page's model and then, inside
 * safeSetState, fills the name field and asks the page to show the heading. runTagSave validates
 * through formKey, awaits saveTag with a draft built from the field, then navigates or shows a
 * snack bar according to the outcome. Both check the QPointer to the page again after every await
 * and answer Gone if the page was destroyed while the backend replied.
 */
#include "components/tag_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/group_tag_snack_bars.h"
#include "components/tag_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/utils/utils.h"

#include <QTimer>

using namespace tag_screens;

void TagPageModel::initState(QWidget *)
{
    // The kind is copied by value, so the lambda holds no pointer to the model and keeps the kind
    // the model had when initState ran.
    const TagScreenKind k = kind;
    tagNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
}

void TagPageModel::dispose() { tagNameField.clear(); }

std::optional<QString> TagPageModel::validateName(TagScreenKind kind, const QString &text)
{
    // Any non-empty text passes, spaces included. Only the empty string gets an error, and its
    // translation key depends on whether the screen adds or edits.
    if (!text.isEmpty())
        return std::nullopt;
    return tzText(kind == TagScreenKind::Add ? QStringLiteral("1mnenlcg") : QStringLiteral("ybcmhn1n"));
}

QString TagPageModel::editHeading() const
{
    // Uses the first loaded row's name. It falls back to the literal "tag" when nothing was loaded
    // or the name is empty, then cuts the result at 15. The tests expect "sixteen chars!!!" to
    // show as "sixteen chars!!…".
    const QString name = tagRows && !tagRows->isEmpty() ? tagRows->first().name() : QString();
    return maybeHandleOverflow(name.isEmpty() ? QStringLiteral("tag") : name, 15);
}

TagDraft TagPageModel::draft(qint64 tagId, const QString &userId) const
{
    // When no name field exists yet, the draft carries an empty name instead of reading through a
    // null pointer.
    return TagDraft{kind, tagId, userId, tagNameField ? tagNameField->text() : QString()};
}

QCoro::Task<TagPageLoadEnd> runTagLoad(QPointer<TagPageWidget> page)
{
    if (!page)
        co_return TagPageLoadEnd::Gone;
    const int tagId = TzAppState::instance().tagID;
    // A tagID of 0 means no tag was chosen, so the screen goes back to the contact list without
    // querying.
    if (tagId == 0) {
        pushNamed(QStringLiteral("contactListPage"));
        co_return TagPageLoadEnd::NoTag;
    }
    const TagLoad load = co_await loadTag(tagId);
    if (!page)
        co_return TagPageLoadEnd::Gone;
    if (load.end == TagLoadEnd::Failed) {
        group_tag::showErrorSnackBar(loadFailedText(*load.error));
        co_return TagPageLoadEnd::Failed;
    }
    // The model is read only after the Gone check above, because it belongs to the page.
    TagPageModel *model = page->model();
    // The rows are stored even when no row was found, which leaves editHeading to fall back to
    // "tag".
    model->tagRows = load.rows;
    safeSetState(page, [&] {
        if (model->tagNameField && load.end == TagLoadEnd::Loaded) {
            model->tagNameField->setText(load.row().name());
            QPointer<TzTextField> field = model->tagNameField;
            // The caret is moved on the next event-loop turn, after setText has run. Using the
            // field as context means a field destroyed in between skips the call.
            QTimer::singleShot(0, field, [field] { field->lineEdit()->setCursorPosition(int(field->text().size())); });
        }
        page->showModel();
    });
    // Every end that is neither Failed nor Loaded is reported as Missing, for example a tagID with
    // no matching row.
    co_return load.end == TagLoadEnd::Loaded ? TagPageLoadEnd::Loaded : TagPageLoadEnd::Missing;
}

QCoro::Task<TagPageSaveEnd> runTagSave(QPointer<TagPageWidget> page)
{
    if (!page)
        co_return TagPageSaveEnd::Gone;
    TagPageModel *model = page->model();
    // Validation runs before any backend call, and a missing form key counts as invalid.
    if (!model->formKey || !model->formKey->validate())
        co_return TagPageSaveEnd::Invalid;
    // The kind is copied before the await because the model lives in the page, which may be gone
    // afterwards.
    const TagScreenKind kind = model->kind;
    const TagSave saved = co_await saveTag(model->draft(TzAppState::instance().tagID, currentUserUid()));
    if (!page)
        co_return TagPageSaveEnd::Gone;
    TagPageSaveEnd end = TagPageSaveEnd::Failed;
    switch (saved.end) {
    case TagSaveEnd::Saved:
        pushNamed(QStringLiteral("contactListPage"));
        group_tag::showSuccessSnackBar(savedText(kind));
        end = TagPageSaveEnd::Saved;
        break;
    case TagSaveEnd::NameTaken:
        group_tag::showErrorSnackBar(nameTakenText());
        end = TagPageSaveEnd::NameTaken;
        break;
    case TagSaveEnd::NotChanged:
        group_tag::showErrorSnackBar(notChangedText());
        end = TagPageSaveEnd::NotChanged;
        break;
    // Failed keeps the initial value of end, set above.
    case TagSaveEnd::Failed: group_tag::showErrorSnackBar(saveFailedText(kind, *saved.error)); break;
    }
    // Calls safeSetState with no change, only so the page is updated after the outcome is shown,
    // and only if the page still exists.
    safeSetState(page, [] {});
    co_return end;
}
