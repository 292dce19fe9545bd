#pragma once

#include "components/forms/contact/contact_form_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class AvatarUploadEnd { Cancelled, Refused, Failed, Uploaded, Gone };

// Why a picked file was refused before any upload.
enum class AvatarRefusal { None, Unreadable, NotAPicture, TooLarge };

struct AvatarUpload
{
    AvatarUploadEnd end = AvatarUploadEnd::Failed;
    AvatarRefusal refusal = AvatarRefusal::None;  // for Refused
    std::optional<supabase::Error> error;         // for Failed: the store's error, when it gave one
    QString url;                                  // for Uploaded: the picture's public address
    bool withMessages = false;                    // the upload showed its progress; its end says "Success!"

    static AvatarUpload of(AvatarUploadEnd end)
    {
        AvatarUpload upload;
        upload.end = end;
        return upload;
    }
};

// A tap on the contact's picture: the user picks a picture, which is checked
// (type by name and by content, size) and uploaded at once to the "avatar" bucket.
// withMessages: the add screen's progress spinner, shown while the upload runs,
// and its success or failure snack bar at the end. Once the upload has gone out
// its end is returned also when the page has gone meanwhile.
QCoro::Task<AvatarUpload> runAvatarUpload(PageGuard page, bool withMessages);

// The snack bars of an upload's end (also after its page has gone): a refused
// file's, "Success!" or "Failed to upload data" after a shown progress, the
// store's error after a quiet upload.
void tellAvatarUpload(const AvatarUpload &upload);

// The screen's part once the upload flow has ended: the form shows the picture
// uploaded last (also after a pick that was cancelled or refused) and Save writes
// its public address; tellAvatarUpload says how the upload ended. None of the
// failures changes the picture; each counts in uploadFailures.
void applyAvatarUpload(ContactFormModel &model, const AvatarUpload &upload);

// A tap on the picture of a contact screen: runs the upload flow, counted in the
// model's uploadsRunning until it has ended however it ended (a flow that threw
// counts as a failed upload), applies its end while the page exists, then the
// model's uploadEnded() fires and `ended` runs.
void startAvatarUpload(QObject *page, ContactFormModel *model, bool withMessages, std::function<void()> ended);

// Waits until no picture upload runs on the page's form; false when the page
// went first.
QCoro::Task<bool> untilNoUploadRuns(QPointer<QObject> page, QPointer<ContactFormModel> model);

// A contact screen's Save once no picture upload runs: a Save pressed during an
// upload waits for it (the button shows its spinner), then starts `save`, which
// gathers the form's values then, the new picture's address among them. An
// upload that ended failed or refused meanwhile (uploadFailures moved on from
// failuresAtPress, taken at the press) stops the Save as `stopped`: the upload
// said why, and no older picture is stored in its place. `gone` when the page
// went first.
template <typename Result>
QCoro::Task<Result> saveOnceUploaded(QPointer<QObject> page, QPointer<ContactFormModel> model,
                                     quint64 failuresAtPress, std::function<QCoro::Task<Result>()> save,
                                     Result stopped, Result gone)
{
    auto waiting = untilNoUploadRuns(page, model);
    const bool stillThere = co_await std::move(waiting);
    if (!stillThere || !page || !model)
        co_return gone;
    if (model->uploadFailures != failuresAtPress)
        co_return stopped;
    auto saving = save();
    co_return co_await std::move(saving);
}
