#pragma once

#include <QString>

// The snack bars and refusal texts the book screens share: white text for 3
// seconds, on the error colour for a refusal or failure and on accent3 for a
// success.
namespace book_snack {

void showError(const QString &text);
void showSuccess(const QString &text);

// A failed read or write: our own lead, then the backend's reason when it gave one.
QString notSavedText(const QString &reason);
QString notReadText(const QString &reason);
// The marker clients read for "a password is set" cannot be a password itself.
QString passwordMarkerText();

}  // namespace book_snack
