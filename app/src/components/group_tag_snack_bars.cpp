/*
 * Builds a TzSnackBar from the given text and hands it to showSnackBar; the two functions differ
 * only in the background colour they take from the current theme.
 */
#include "components/group_tag_snack_bars.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace group_tag {
namespace {
constexpr int kSnackBarMs = 3000;
}

void showSuccessSnackBar(const QString &text)
{
    showSnackBar(TzSnackBar{text, TessaroTheme::of().accent3(), QColor(Qt::white), kSnackBarMs, false});
}

void showErrorSnackBar(const QString &text)
{
    showSnackBar(TzSnackBar{text, TessaroTheme::of().error(), QColor(Qt::white), kSnackBarMs, false});
}

}  // namespace group_tag
