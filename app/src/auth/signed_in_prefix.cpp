#include "auth/signed_in_prefix.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "tessaro/localization/tz_localizations.h"

#include <QJsonValue>

// The coroutines here keep the rules of tessaro/widgets/async_action.h.
QCoro::Task<supabase::Result<QList<UserRow>>> copySignedInPrefix()
{
    const QString uid = currentUserUid();
    auto reading = UserTable().queryRows([uid](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(uid)); });
    auto rows = co_await std::move(reading);
    if (rows && !rows->isEmpty())
        TzAppState::instance().setConnectionUrlPrefix(rows->first().connectionUrlPrefix());
    co_return rows;
}

QString signedInPrefixNotReadText()
{
    return tzVariableText(
        QStringLiteral("The connection prefix of your account could not be read. Check it in the settings."),
        QStringLiteral("Nie udało się odczytać prefiksu połączenia Twojego konta. Sprawdź go w ustawieniach."));
}
