#pragma once

#include "backend/supabase/supabase_table.h"

#include <supabase/result.h>

#include <qcoro/qcorotask.h>

#include <QJsonValue>
#include <QList>

#include <optional>
#include <utility>

// The edit screens' read of the one row they edit (a group, a tag): by id, as
// the signed-in account may see it.

enum class RowLoadEnd {
    NoId,     // the id was 0: nothing was read
    Loaded,   // the row is in `rows`
    Missing,  // no row has that id (or it is not ours to see)
    Failed,   // the backend refused or could not be reached
};

template <typename Row>
struct RowLoad
{
    RowLoadEnd end = RowLoadEnd::Failed;
    QList<Row> rows;  // the answer as it came (empty but for Loaded)
    std::optional<supabase::Error> error;
    // The first row; only for Loaded.
    const Row &row() const { return rows.first(); }
};

template <typename Table>
using TableRow = decltype(std::declval<const Table &>().createRow(QJsonObject()));

namespace rowload_detail {
// A plain function that hands back the backend's task: the filter is never a
// temporary inside a co_await (tessaro/widgets/async_action.h).
template <typename Table>
QCoro::Task<supabase::Result<QList<TableRow<Table>>>> queryById(qint64 id)
{
    return Table().queryRows([id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(id)); });
}
}  // namespace rowload_detail

// The row of Table with that id; an id of 0 reads nothing.
template <typename Table>
QCoro::Task<RowLoad<TableRow<Table>>> loadRowById(qint64 id)
{
    RowLoad<TableRow<Table>> load;
    if (id == 0) {
        load.end = RowLoadEnd::NoId;
        co_return load;
    }
    auto query = rowload_detail::queryById<Table>(id);
    auto rows = co_await std::move(query);
    if (!rows) {
        load.error = rows.error();
        co_return load;
    }
    load.rows = std::move(*rows);
    load.end = load.rows.isEmpty() ? RowLoadEnd::Missing : RowLoadEnd::Loaded;
    co_return load;
}
