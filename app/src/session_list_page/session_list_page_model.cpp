/*
 * Loads the signed-in user's connection history from the session list view and formats its
 * entries. querySessionHistory builds the query, and runHistoryLoad awaits it behind a PageGuard
 * and packs the outcome into a HistoryLoad. tellHistoryLoadEnd shows the error of a failed load.
 * The two text helpers are free functions the entries use for their alias and time.
 */
#include "session_list_page/session_list_page_model.h"

#include "auth/supabase_auth/supabase_user.h"
#include "components/flow/backend_errors.h"
#include "tessaro/utils/utils.h"

QCoro::Task<supabase::Result<QList<SessionListViewRow>>> querySessionHistory()
{
    // The uid is read once and captured by value, so the filter uses the user signed in when the
    // query was built.
    const QString uid = currentUserUid();
    return SessionListViewTable().queryRows([uid](PostgrestQuery q) {
        // order(column, ascending, nullsFirst): "added.desc.nullslast"
        return eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid)).order(QStringLiteral("added"), false, false);
    });
}

QString sessionAliasText(const std::optional<QString> &alias)
{
    // A missing alias and an empty one both fall back to the same text.
    return alias && !alias->isEmpty() ? *alias : QStringLiteral("alias");
}

QString sessionTimeText(const std::optional<QDateTime> &added, const QString &locale)
{
    // A null time and an invalid one both give an empty text, not a formatted default.
    if (!added || !added->isValid())
        return {};
    // For 14:07 UTC on 5 March 2026 this gives "Mar 5, 2026 14:07" in "en" and "5 mar 2026 14:07"
    // in "pl".
    return dateTimeFormat(QStringLiteral("yMMMd"), added, locale) + QLatin1Char(' ')
           + dateTimeFormat(QStringLiteral("Hm"), added, locale);
}

QCoro::Task<HistoryLoad> runHistoryLoad(PageGuard page)
{
    HistoryLoad load;
    auto reading = querySessionHistory();
    const auto rows = co_await std::move(reading);
    // The page is checked only after the await; a closed page gets Gone with no rows and no error,
    // so nothing is told.
    if (page.gone())
        co_return load;
    if (!rows) {
        load.end = HistoryLoadEnd::Failed;
        load.error = rows.error();
        co_return load;
    }
    load.end = HistoryLoadEnd::Loaded;
    load.rows = *rows;
    co_return load;
}

void tellHistoryLoadEnd(const HistoryLoad &load)
{
    // Only Failed loads carry an error, so Loaded and Gone show nothing here.
    if (load.error)
        showBackendError(*load.error, BackendOperation::Read);
}
