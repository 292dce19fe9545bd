#include "session_list_page/session_list_page_model.h"

#include "auth/supabase_auth/supabase_user.h"
#include "components/flow/backend_errors.h"
#include "session_list_page/session_list_page_widget.h"
#include "tessaro/utils/utils.h"

QCoro::Task<supabase::Result<QList<SessionListViewRow>>> querySessionHistory()
{
    const QString uid = currentUserUid();
    return SessionListViewTable().queryRows([uid](PostgrestQuery q) {
        // order(column, ascending, nullsFirst): "added.desc.nullslast"
        return eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid)).order(QStringLiteral("added"), false, false);
    });
}

QString sessionAliasText(const std::optional<QString> &alias)
{
    return alias && !alias->isEmpty() ? *alias : QStringLiteral("alias");
}

QString sessionTimeText(const std::optional<QDateTime> &added, const QString &locale)
{
    if (!added || !added->isValid())
        return {};
    return dateTimeFormat(QStringLiteral("yMMMd"), added, locale) + QLatin1Char(' ')
           + dateTimeFormat(QStringLiteral("Hm"), added, locale);
}

QCoro::Task<HistoryLoadEnd> runHistoryLoad(QPointer<SessionListPageWidget> page, int generation)
{
    const auto rows = co_await querySessionHistory();
    if (!page)
        co_return HistoryLoadEnd::Gone;
    if (generation != page->loadGeneration())
        co_return HistoryLoadEnd::Superseded;
    if (!readSucceeded(rows)) {
        page->showLoadFailure();
        co_return HistoryLoadEnd::Failed;
    }
    page->showRows(*rows);
    co_return HistoryLoadEnd::Loaded;
}
