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

// The alias of an entry: "alias" when it has none.
QString sessionAliasText(const std::optional<QString> &alias);
// "yMMMd" and "Hm" of the time in the locale ("pl", "en"), one blank between;
// empty for no time.
QString sessionTimeText(const std::optional<QDateTime> &added, const QString &locale);
