/*
 * Shows the book screens' snack bars and builds their English or Polish failure texts. Each bar is
 * white text on the theme's error or accent3 colour for 3000 ms, and a failure text adds the
 * backend's reason after a colon only when one is given.
 */
#include "components/book_snack_bars.h"

#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/snack_bar_host.h"

namespace book_snack {
namespace {
constexpr int kSnackBarMs = 3000;

void show(const QString &text, const QColor &background)
{
    showSnackBar(TzSnackBar{text, background, QColor(Qt::white), kSnackBarMs, false});
}

QString withReason(const QString &lead, const QString &reason)
{
    // An empty reason leaves the lead alone: with reason "x" the result is "lead: x", with "" it
    // is just "lead".
    return reason.isEmpty() ? lead : lead + QStringLiteral(": ") + reason;
}
}  // namespace

void showError(const QString &text) { show(text, TessaroTheme::of().error()); }
void showSuccess(const QString &text) { show(text, TessaroTheme::of().accent3()); }

QString notSavedText(const QString &reason)
{
    return withReason(tzVariableText(QStringLiteral("The book was not saved"),
                                     QStringLiteral("Książka nie została zapisana")),
                      reason);
}

QString notReadText(const QString &reason)
{
    return withReason(tzVariableText(QStringLiteral("The book could not be read"),
                                     QStringLiteral("Nie udało się odczytać książki")),
                      reason);
}

QString passwordMarkerText()
{
    return tzVariableText(QStringLiteral("This password cannot be used, choose another one"),
                          QStringLiteral("Tego hasła nie można użyć, wybierz inne"));
}

}  // namespace book_snack
