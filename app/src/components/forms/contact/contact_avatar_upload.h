#pragma once

#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ContactFormModel;

enum class AvatarUploadEnd { Cancelled, Refused, Failed, Uploaded, Gone };

// Why a picked file was refused before any upload.
enum class AvatarRefusal { None, Unreadable, NotAPicture };

struct AvatarUpload
{
    AvatarUploadEnd end = AvatarUploadEnd::Failed;
    AvatarRefusal refusal = AvatarRefusal::None;  // for Refused
    std::optional<supabase::Error> error;         // for Failed without messages
    QString url;                                  // for Uploaded: the picture's public address

    static AvatarUpload of(AvatarUploadEnd end)
    {
        AvatarUpload upload;
        upload.end = end;
        return upload;
    }
};

// A tap on the contact's picture: the user picks a picture, which is checked
// (type by name and by content, size) and uploaded at once to the "avatar" bucket.
// withMessages: the add screen's progress and success snack bars, shown while
// the upload runs.
QCoro::Task<AvatarUpload> runAvatarUpload(PageGuard page, bool withMessages);

// The screen's part once the upload flow has ended: the form shows the picture
// uploaded last (also after a pick that was cancelled or refused) and Save writes
// its public address. A refused file gets "Invalid file format", a file that could
// not be read "Failed to upload data"; a failed upload is reported on both
// screens. None of them changes the picture.
void applyAvatarUpload(ContactFormModel &model, const AvatarUpload &upload);
