#pragma once

#include "backend/supabase/database/tables/session_list_view.h"
#include "tessaro/model/tessaro_model.h"
#include "tessaro/widgets/async_action.h"

#include <supabase/result.h>

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The connection history has nothing to keep: each opening queries the view.
class SessionListPageModel final : public TessaroModel
{
public:
    void initState(QWidget *) override {}
};

// The signed-in user's connections, newest first, those without a time last.
QCoro::Task<supabase::Result<QList<SessionListViewRow>>> querySessionHistory();

enum class HistoryLoadEnd { Loaded, Failed, Gone };

struct HistoryLoad
{
    HistoryLoadEnd end = HistoryLoadEnd::Gone;
    QList<SessionListViewRow> rows;        // Loaded
    std::optional<supabase::Error> error;  // Failed
};

// One load of the history. The screen shows the answer, or after a failure the
// error snack bar (tellHistoryLoadEnd) and the way to load again; it shows only
// the newest load's answer and drops an older one that arrives later.
QCoro::Task<HistoryLoad> runHistoryLoad(PageGuard page);
void tellHistoryLoadEnd(const HistoryLoad &load);

// The alias of an entry: "alias" when it has none.
QString sessionAliasText(const std::optional<QString> &alias);
// "yMMMd" and "Hm" of the time in the locale ("pl", "en"), one blank between;
// empty for no time.
QString sessionTimeText(const std::optional<QDateTime> &added, const QString &locale);
