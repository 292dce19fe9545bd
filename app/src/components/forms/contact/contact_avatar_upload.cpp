/*
 * Runs a contact form's picture upload from the pick to its applied end. runAvatarUpload picks
 * media, refuses the pick on an unreadable file, wrong type or too large a size, uploads with
 * progress or quietly, and returns an AvatarUpload saying how it ended; startAvatarUpload counts
 * it in the model's uploadsRunning first and runCountedUpload uncounts it when it ends, however it
 * ended. The end is applied to the model only while page and model both exist; otherwise a
 * finished upload is only told by snack bar. untilNoUploadRuns lets a Save wait on uploadEnded
 * until the count reaches zero, while uploadFailures grows for each failed, refused or thrown
 * upload.
 */
#include "components/forms/contact/contact_avatar_upload.h"

#include "components/flow/backend_errors.h"
#include "components/forms/contact/contact_form_model.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

using namespace contactform;

namespace {

AvatarRefusal refusalOf(const SelectedFile &file)
{
    // Checked before the content, so an unreadable file never reaches checkPicture.
    if (file.failure == PickFailure::Unreadable)
        return AvatarRefusal::Unreadable;
    // A name of another type, content of another type than its name: the same
    // refusal, whatever the size.
    switch (checkPicture(file)) {
    case PictureCheck::Accepted:
        return AvatarRefusal::None;
    case PictureCheck::TooLarge:
        return AvatarRefusal::TooLarge;
    case PictureCheck::WrongType:
        break;
    }
    // Reached by WrongType, which breaks out of the switch, and by any value outside the three
    // cases.
    return AvatarRefusal::NotAPicture;
}

QCoro::Task<supabase::Result<QList<QString>>> uploadQuietly(QList<SelectedFile> files)
{
    // The two wrappers give both branches of the conditional in runAvatarUpload the same type.
    return uploadSupabaseStorageFiles(std::move(files));
}

QCoro::Task<supabase::Result<QList<QString>>> uploadShown(QList<SelectedFile> files)
{
    return uploadWithProgress(std::move(files));
}

// The picture the user had uploaded last is the one shown.
void showLastUpload(ContactFormModel &model)
{
    // With no upload yet, avatarUrl stays and changed() is not emitted.
    if (model.uploadedFileUrl.isEmpty())
        return;
    model.avatarUrl = model.uploadedFileUrl;
    Q_EMIT model.changed();
}

// One picture upload of a screen, from the tap to its applied end.
QCoro::Task<void> runCountedUpload(QPointer<QObject> page, QPointer<ContactFormModel> model, bool withMessages,
                                   std::function<void()> ended)
{
    // The exception is kept rather than thrown on, so the counter, the failure count and
    // uploadEnded still happen; it is reported only at the end.
    std::exception_ptr failure;
    std::optional<AvatarUpload> upload;
    try {
        auto flow = runAvatarUpload(PageGuard(page.data()), withMessages);
        upload = co_await std::move(flow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page && model) {
        // Matches the increment in startAvatarUpload; skipped when the model has gone, since there
        // is no counter left.
        --model->uploadsRunning;
        if (upload) {
            applyAvatarUpload(*model, *upload);
        } else {
            // A flow that threw has no end to apply, so it counts as a failed upload with the
            // failed-upload message.
            ++model->uploadFailures;
            showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
        }
        Q_EMIT model->uploadEnded();
        // The page is checked again because uploadEnded's handlers run in between.
        if (page && ended)
            ended();
    } else if (upload) {
        // The upload went out before the page went: its end is told over the window.
        tellAvatarUpload(*upload);
    }
    // Reported after the model is updated and uploadEnded fired, so a waiting Save is released
    // first.
    if (failure)
        reportActionError(failure);
}

}  // namespace

void startAvatarUpload(QObject *page, ContactFormModel *model, bool withMessages, std::function<void()> ended)
{
    // Counted synchronously before the flow starts, so an untilNoUploadRuns begun right after the
    // tap already sees it; the task is started and not awaited.
    ++model->uploadsRunning;
    runCountedUpload(QPointer<QObject>(page), QPointer<ContactFormModel>(model), withMessages, std::move(ended));
}

QCoro::Task<bool> untilNoUploadRuns(QPointer<QObject> page, QPointer<ContactFormModel> model)
{
    // Loops because one uploadEnded can leave other uploads still running.
    while (page && model && model->uploadsRunning > 0) {
        auto waiting = signalOrGone(model, &ContactFormModel::uploadEnded);
        co_await std::move(waiting);
    }
    co_return page && model;
}

QCoro::Task<AvatarUpload> runAvatarUpload(PageGuard page, bool withMessages)
{
    auto picking = selectMedia();
    auto picked = co_await std::move(picking);
    // Checked right after the picker, before any refusal or upload.
    if (page.gone())
        co_return AvatarUpload::of(AvatarUploadEnd::Gone);
    if (!picked || picked->isEmpty())
        co_return AvatarUpload::of(AvatarUploadEnd::Cancelled);
    // The first refused file ends the pick with its refusal; no file of it is uploaded.
    for (const SelectedFile &file : *picked) {
        const AvatarRefusal refusal = refusalOf(file);
        if (refusal != AvatarRefusal::None) {
            AvatarUpload refused = AvatarUpload::of(AvatarUploadEnd::Refused);
            refused.refusal = refusal;
            co_return refused;
        }
    }
    const auto count = picked->size();
    auto upload = withMessages ? uploadShown(*picked) : uploadQuietly(*picked);
    const auto urls = co_await std::move(upload);
    // The store has been written to: the end is returned also when the page has
    // gone meanwhile, and told then.
    AvatarUpload end = AvatarUpload::of(AvatarUploadEnd::Failed);
    end.withMessages = withMessages;
    if (!urls) {
        end.error = urls.error();
        co_return end;
    }
    // Fewer addresses than files, or none, is a failure without an error; 2 files and 1 address
    // end Failed.
    if (urls->size() != count || urls->isEmpty())
        co_return end;
    end.end = AvatarUploadEnd::Uploaded;
    end.url = urls->first();
    co_return end;
}

void tellAvatarUpload(const AvatarUpload &upload)
{
    if (upload.refusal == AvatarRefusal::Unreadable) {
        showUploadMessage(tzText(QStringLiteral("0k4n3lou")));
    } else if (upload.refusal != AvatarRefusal::None) {
        hideCurrentSnackBar();
        showSnackBar(upload.refusal == AvatarRefusal::TooLarge ? pictureTooLargeText()
                                                               : tzText(QStringLiteral("hta3tpaj")));
    }
    // Only Failed and Uploaded go on; Cancelled and Gone say nothing, and a refusal was told
    // above.
    if (upload.end != AvatarUploadEnd::Failed && upload.end != AvatarUploadEnd::Uploaded)
        return;
    // A shown upload always tells its end; a quiet one speaks only on Failed with an error from
    // the store.
    if (upload.withMessages)
        showUploadEnd(upload.end == AvatarUploadEnd::Uploaded);
    else if (upload.error)
        showBackendError(*upload.error, BackendOperation::Write);
}

void applyAvatarUpload(ContactFormModel &model, const AvatarUpload &upload)
{
    // Gone leaves the model untouched and is not counted as a failure.
    if (upload.end == AvatarUploadEnd::Gone)
        return;
    if (upload.end == AvatarUploadEnd::Failed || upload.end == AvatarUploadEnd::Refused)
        ++model.uploadFailures;
    tellAvatarUpload(upload);
    // Failed stops here, while Cancelled and Refused still show the picture uploaded last.
    if (upload.end == AvatarUploadEnd::Failed)
        return;
    if (upload.end == AvatarUploadEnd::Uploaded)
        model.uploadedFileUrl = upload.url;
    showLastUpload(model);
}
