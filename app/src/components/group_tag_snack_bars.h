#pragma once

#include <QString>

// The snack bars of the group and tag screens: white text for 3 seconds, on the
// theme's accent3 colour for a success and on its error colour otherwise.
namespace group_tag {
void showSuccessSnackBar(const QString &text);
void showErrorSnackBar(const QString &text);
}  // namespace group_tag
