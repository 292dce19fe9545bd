#include "components/forms/contact/contact_avatar_upload.h"

#include "components/flow/backend_errors.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

using namespace contactform;

namespace {

// The picture the user had uploaded last is the one shown, also after a pick
// that was cancelled or refused.
void showLastUpload(ContactFormModel *model)
{
    if (model->uploadedFileUrl.isEmpty())
        return;
    model->avatarUrl = model->uploadedFileUrl;
    Q_EMIT model->changed();
}

bool acceptFile(const SelectedFile &file)
{
    if (file.failure == PickFailure::Unreadable) {
        showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
        return false;
    }
    if (file.failure == PickFailure::TooLarge) {
        hideCurrentSnackBar();
        showSnackBar(tzText(QStringLiteral("hta3tpaj")));
        return false;
    }
    // validateFileFormat shows its own snack bar when the name is refused.
    if (!validateFileFormat(file.storagePath))
        return false;
    if (checkPicture(file) == PictureCheck::Accepted)
        return true;
    hideCurrentSnackBar();
    showSnackBar(tzText(QStringLiteral("hta3tpaj")));
    return false;
}

QCoro::Task<std::optional<QList<QString>>> uploadQuietly(QList<SelectedFile> files)
{
    auto upload = uploadSupabaseStorageFiles(std::move(files));
    auto urls = co_await std::move(upload);
    if (!writeSucceeded(urls))
        co_return std::nullopt;
    co_return *urls;
}

}  // namespace

QCoro::Task<AvatarUploadEnd> runAvatarUpload(QPointer<ContactFormModel> model, bool withMessages)
{
    auto picked = co_await selectMedia();
    if (!model)
        co_return AvatarUploadEnd::Gone;
    if (!picked || picked->isEmpty()) {
        showLastUpload(model);
        co_return AvatarUploadEnd::Cancelled;
    }
    for (const SelectedFile &file : *picked) {
        if (!acceptFile(file)) {
            showLastUpload(model);
            co_return AvatarUploadEnd::Refused;
        }
    }
    Q_EMIT model->changed();
    const auto count = picked->size();
    // The add screen's helper shows the spinner, then "Success!" or "Failed to upload data".
    std::optional<QList<QString>> urls;
    if (withMessages) {
        auto upload = uploadWithMessages(*picked);
        urls = co_await std::move(upload);
    } else {
        auto upload = uploadQuietly(*picked);
        urls = co_await std::move(upload);
    }
    if (!model)
        co_return AvatarUploadEnd::Gone;
    if (!urls || urls->size() != count)
        co_return AvatarUploadEnd::Failed;
    model->uploadedFileUrl = urls->first();
    showLastUpload(model);
    co_return AvatarUploadEnd::Uploaded;
}
