#pragma once

#include "backend/supabase/database/tables/session_list_view.h"
#include "tessaro/model/tessaro_model.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SessionListPageWidget;

// The connection history has nothing to keep: each opening queries the view.
class SessionListPageModel final : public TessaroModel
{
public:
    void initState(QWidget *) override {}
};

// The signed-in user's connections, newest first, those without a time last.
QCoro::Task<supabase::Result<QList<SessionListViewRow>>> querySessionHistory();

enum class HistoryLoadEnd { Loaded, Failed, Superseded, Gone };
// One load of the history, the one the page numbered `generation`: shows the
// answer, or after a failure the error snack bar and the way to load again. Only
// the newest load's answer is shown; an older one that arrives later is dropped.
QCoro::Task<HistoryLoadEnd> runHistoryLoad(QPointer<SessionListPageWidget> page, int generation);

// The alias of an entry: "alias" when it has none.
QString sessionAliasText(const std::optional<QString> &alias);
// "yMMMd" and "Hm" of the time in the locale ("pl", "en"), one blank between;
// empty for no time.
QString sessionTimeText(const std::optional<QDateTime> &added, const QString &locale);
