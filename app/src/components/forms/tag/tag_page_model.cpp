/*
 * Holds the tag screen's name field, its validator and the edit screen's loaded rows, and builds
 * the draft that Save writes. The load and save flows are coroutines that take a PageGuard and
 * return how they ended, mapping the backend's end values to page ones. The screen applies each
 * result itself, and the tell functions turn it into navigation and snack bars.
 */
#include "components/forms/tag/tag_page_model.h"

#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"

using namespace tag_screens;

void TagPageModel::initState(QWidget *)
{
    // The validator captures a copy of the kind, not the model.
    const TagScreenKind k = kind;
    tagNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
}

void TagPageModel::dispose() { tagNameField.clear(); }

std::optional<QString> TagPageModel::validateName(TagScreenKind kind, const QString &text)
{
    // Only a zero-length text fails the check, so a name of just " " passes.
    if (!text.isEmpty())
        return std::nullopt;
    // The message key depends on the kind: Add uses one key and Edit uses the other.
    return tzText(kind == TagScreenKind::Add ? QStringLiteral("1mnenlcg") : QStringLiteral("ybcmhn1n"));
}

QString TagPageModel::storedName() const
{
    // Gives an empty QString both before the load answers and when the answer had no rows
    // (Missing).
    return tagRows && !tagRows->isEmpty() ? tagRows->first().name() : QString();
}

TagDraft TagPageModel::draft(qint64 tagId, const QString &userId) const
{
    // The field text is used untrimmed, so "vip " stays distinct from "vip". storedName remains
    // nullopt for the add screen and for an edit screen with no rows.
    TagDraft d{kind, tagId, userId, tagNameField ? tagNameField->text() : QString(), std::nullopt};
    if (tagRows && !tagRows->isEmpty())
        d.storedName = tagRows->first().name();
    return d;
}

// ---- Flows ---------------------------------------------------------------------

QCoro::Task<TagPageLoad> runTagLoad(PageGuard page, qint64 tagId)
{
    if (page.gone())
        co_return TagPageLoad{TagPageLoadEnd::Gone, {}, std::nullopt};
    // An id of 0 sends no request at all.
    if (tagId == 0)
        co_return TagPageLoad{TagPageLoadEnd::NoTag, {}, std::nullopt};
    auto reading = loadTag(tagId);
    TagLoad load = co_await std::move(reading);
    // The page may close during the read, and Gone is reported ahead of any load result.
    if (page.gone())
        co_return TagPageLoad{TagPageLoadEnd::Gone, {}, std::nullopt};
    if (load.end == TagLoadEnd::Failed)
        co_return TagPageLoad{TagPageLoadEnd::Failed, {}, load.error};
    // Any end other than Loaded or Failed becomes Missing, and its rows are passed on as they
    // came.
    const TagPageLoadEnd end = load.end == TagLoadEnd::Loaded ? TagPageLoadEnd::Loaded : TagPageLoadEnd::Missing;
    co_return TagPageLoad{end, std::move(load.rows), std::nullopt};
}

namespace {

TagPageSaveEnd pageEndOf(TagSaveEnd end)
{
    switch (end) {
    case TagSaveEnd::Saved: return TagPageSaveEnd::Saved;
    case TagSaveEnd::Unchanged: return TagPageSaveEnd::Unchanged;
    case TagSaveEnd::NameTaken: return TagPageSaveEnd::NameTaken;
    case TagSaveEnd::NotChanged: return TagPageSaveEnd::NotChanged;
    case TagSaveEnd::Gone: return TagPageSaveEnd::Gone;
    // Failed, and any value not listed, falls through to Failed.
    case TagSaveEnd::Failed: break;
    }
    return TagPageSaveEnd::Failed;
}

}  // namespace

QCoro::Task<TagPageSave> runTagSave(PageGuard page, TagSaveRequest request)
{
    if (page.gone())
        co_return TagPageSave{TagPageSaveEnd::Gone, std::nullopt};
    // An invalid form never reaches saveTag, and tellTagSave shows nothing for Invalid.
    if (!request.formValid)
        co_return TagPageSave{TagPageSaveEnd::Invalid, std::nullopt};
    auto saving = saveTag(page, std::move(request.draft));
    const TagSave saved = co_await std::move(saving);
    // Its end is told even when the page has gone meanwhile.
    co_return TagPageSave{pageEndOf(saved.end), saved.error};
}

void tellTagLoad(const TagPageLoad &load)
{
    // Only NoTag navigates here. A Failed end with no error, as well as Loaded, Missing and Gone,
    // shows nothing.
    if (load.end == TagPageLoadEnd::NoTag)
        pushScreen(QStringLiteral("contactListPage"));
    else if (load.end == TagPageLoadEnd::Failed && load.error)
        showBackendError(*load.error, BackendOperation::Read);
}

void tellTagSave(TagScreenKind kind, const TagPageSave &save)
{
    switch (save.end) {
    case TagPageSaveEnd::Saved:
        // Only Saved records a stored write. Unchanged leaves the screen in the same way but
        // writes nothing.
        noteStoredWrite();
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(savedText(kind));
        return;
    case TagPageSaveEnd::Unchanged:
        pushScreen(QStringLiteral("contactListPage"));
        showNothingToSave();
        return;
    case TagPageSaveEnd::NameTaken: showErrorSnackBar(nameTakenText()); return;
    case TagPageSaveEnd::NotChanged:
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        return;
    case TagPageSaveEnd::Failed:
        if (save.error)
            showBackendError(*save.error, BackendOperation::Write);
        return;
    case TagPageSaveEnd::Gone: showSaveStopped(); return;
    case TagPageSaveEnd::Invalid: return;
    }
}
