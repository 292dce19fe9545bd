/*
 * Keeps the application's connection prefix in step with the signed-in account's "user" row.
 * copySignedInPrefix reads the row for the current uid and passes it to adoptAccountPrefix, which
 * copies the prefix only while that uid is still signed in. copyRestoredPrefix runs the same read
 * in the background at start-up and shows an error snack bar when the read fails. sessionRestored
 * tells a stored session from a fresh sign-in.
 */
#include "auth/signed_in_prefix.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/widgets/async_action.h"

#include <QJsonValue>

namespace {
QCoro::Task<supabase::Result<QList<UserRow>>> queryUserRow(const QString &uid)
{
    return UserTable().queryRows(
        [uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); });
}
} // namespace

// The coroutines here keep the rules of tessaro/widgets/async_action.h.
QCoro::Task<supabase::Result<QList<UserRow>>> copySignedInPrefix()
{
    // Taken before the await, so the later check in adoptAccountPrefix compares against the
    // account that asked.
    const QString uid = currentUserUid();
    auto reading = queryUserRow(uid);
    auto rows = co_await std::move(reading);
    if (rows)
        adoptAccountPrefix(uid, *rows);
    co_return rows;
}

void adoptAccountPrefix(const QString &uid, const QList<UserRow> &rows)
{
    // An answer that comes after another account has signed in is not its prefix.
    if (rows.isEmpty() || uid.isEmpty() || uid != currentUserUid())
        return;
    TzAppState::instance().setConnectionUrlPrefix(rows.first().connectionUrlPrefix());
}

bool sessionRestored(const supabase::AuthClient &auth)
{
    const auto latest = auth.latestEvent();
    // Only InitialSession or TokenRefreshed carrying a session count; any other kind, or no event
    // at all, gives false.
    return latest && latest->session
           && (latest->kind == supabase::AuthEventKind::InitialSession
               || latest->kind == supabase::AuthEventKind::TokenRefreshed);
}

void copyRestoredPrefix(QObject *owner)
{
    const QString uid = currentUserUid();
    // Nobody signed in: nothing is read and no error is shown.
    if (uid.isEmpty())
        return;
    launchFlow<supabase::Result<QList<UserRow>>>(owner, copySignedInPrefix(),
                                                 [uid](supabase::Result<QList<UserRow>> rows) {
                                                     // A session refused meanwhile has its own notice.
                                                     if (!rows && uid == currentUserUid())
                                                         showErrorSnackBar(signedInPrefixNotReadText());
                                                 });
}

QString signedInPrefixNotReadText()
{
    return tzVariableText(
        QStringLiteral("The connection prefix of your account could not be read. Check it in the settings."),
        QStringLiteral("Nie udało się odczytać prefiksu połączenia Twojego konta. Sprawdź go w ustawieniach."));
}
