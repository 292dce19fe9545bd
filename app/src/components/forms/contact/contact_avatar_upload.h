#pragma once

#include "components/forms/contact/contact_form_model.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

enum class AvatarUploadEnd { Cancelled, Refused, Failed, Uploaded, Gone };

// A tap on the contact's picture: the user picks a picture, which is checked
// (type by name and by content, size) and uploaded at once to the "avatar" bucket;
// the form then shows it and Save writes its public address. withMessages: the
// add screen's progress and success snack bars. A refused file gets "Invalid file
// format", a file that could not be read "Failed to upload data"; a failed upload
// is reported on both screens. None of them changes the picture.
QCoro::Task<AvatarUploadEnd> runAvatarUpload(QPointer<ContactFormModel> model, bool withMessages);
