#include "components/forms/tag/tag_page_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/flow/backend_errors.h"
#include "components/flow/screen_navigation.h"
#include "components/forms/tag/tag_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"

#include <QTimer>

using namespace tag_screens;

void TagPageModel::initState(QWidget *)
{
    const TagScreenKind k = kind;
    tagNameTextControllerValidator = [k](QWidget *, const QString &text) { return validateName(k, text); };
}

void TagPageModel::dispose() { tagNameField.clear(); }

std::optional<QString> TagPageModel::validateName(TagScreenKind kind, const QString &text)
{
    if (!text.isEmpty())
        return std::nullopt;
    return tzText(kind == TagScreenKind::Add ? QStringLiteral("1mnenlcg") : QStringLiteral("ybcmhn1n"));
}

QString TagPageModel::storedName() const
{
    return tagRows && !tagRows->isEmpty() ? tagRows->first().name() : QString();
}

TagDraft TagPageModel::draft(qint64 tagId, const QString &userId) const
{
    return TagDraft{kind, tagId, userId, tagNameField ? tagNameField->text() : QString()};
}

QCoro::Task<TagPageLoadEnd> runTagLoad(QPointer<TagPageWidget> page)
{
    if (!page)
        co_return TagPageLoadEnd::Gone;
    const qint64 tagId = TzAppState::instance().tagID;
    if (tagId == 0) {
        pushScreen(QStringLiteral("contactListPage"));
        co_return TagPageLoadEnd::NoTag;
    }
    auto query = loadTag(tagId);
    const TagLoad load = co_await std::move(query);
    if (!page)
        co_return TagPageLoadEnd::Gone;
    if (load.end == TagLoadEnd::Failed) {
        showBackendError(*load.error, BackendOperation::Read);
        co_return TagPageLoadEnd::Failed;
    }
    TagPageModel *model = page->model();
    model->tagRows = load.rows;
    const bool found = load.end == TagLoadEnd::Loaded;
    safeSetState(page, [&] {
        if (model->tagNameField && found) {
            model->tagNameField->setText(load.row().name());
            QPointer<TzTextField> field = model->tagNameField;
            QTimer::singleShot(0, field, [field] { field->lineEdit()->setCursorPosition(int(field->text().size())); });
        }
        page->showModel();
    });
    co_return found ? TagPageLoadEnd::Loaded : TagPageLoadEnd::Missing;
}

namespace {

// How a save ended, told to the user.
TagPageSaveEnd reportSave(TagScreenKind kind, const TagSave &saved)
{
    switch (saved.end) {
    case TagSaveEnd::Saved:
        pushScreen(QStringLiteral("contactListPage"));
        showSuccessSnackBar(savedText(kind));
        return TagPageSaveEnd::Saved;
    case TagSaveEnd::NameTaken:
        showErrorSnackBar(nameTakenText());
        return TagPageSaveEnd::NameTaken;
    case TagSaveEnd::NotChanged:
        showBackendFailure(BackendFailure::NothingChanged, BackendOperation::Write);
        return TagPageSaveEnd::NotChanged;
    case TagSaveEnd::Gone: return TagPageSaveEnd::Gone;
    case TagSaveEnd::Failed: break;
    }
    showBackendError(*saved.error, BackendOperation::Write);
    return TagPageSaveEnd::Failed;
}

}  // namespace

QCoro::Task<TagPageSaveEnd> runTagSave(QPointer<TagPageWidget> page)
{
    if (!page)
        co_return TagPageSaveEnd::Gone;
    if (!page->validateForm())
        co_return TagPageSaveEnd::Invalid;
    const TagScreenKind kind = page->model()->kind;
    auto save = saveTag(PageGuard(page.data()), page->model()->draft(TzAppState::instance().tagID, currentUserUid()));
    const TagSave saved = co_await std::move(save);
    if (!page)
        co_return TagPageSaveEnd::Gone;
    const TagPageSaveEnd end = reportSave(kind, saved);
    safeSetState(page, [] {});
    co_return end;
}
