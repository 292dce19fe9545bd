#pragma once

#include "backend/supabase/supa_tessaro.h"
#include "backend/supabase/supabase_data_row.h"

#include <supabase/client.h>

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The filter builder of the database client; query and filter functions take
// and return one of these.
using PostgrestQuery = supabase::Query;
using QueryFn = std::function<PostgrestQuery(PostgrestQuery)>;

// Null-safe filters: a missing value (nullopt / JSON null) adds no filter; any
// other value, the empty text included, is an equality (or not-equal) filter.
PostgrestQuery &eqOrNull(PostgrestQuery &query, const QString &column, const QJsonValue &value);
PostgrestQuery &neqOrNull(PostgrestQuery &query, const QString &column, const QJsonValue &value);
template <typename T>
PostgrestQuery &eqOrNull(PostgrestQuery &query, const QString &column, const std::optional<T> &value)
{
    return value ? eqOrNull(query, column, QJsonValue(*value)) : query;
}
template <typename T>
PostgrestQuery &neqOrNull(PostgrestQuery &query, const QString &column, const std::optional<T> &value)
{
    return value ? neqOrNull(query, column, QJsonValue(*value)) : query;
}

namespace tabledetail {
// Checks the declared columns of every row (see SupabaseDataRow) and reports
// the first failure with its row index.
std::optional<supabase::Error> firstInvalidRow(const QList<ColumnSpec> &specs, const QList<supabase::Row> &rows);
}  // namespace tabledetail

// Generic access to one backend table or view. Holds no state: make a new
// table object for every query or write. Every operation is one request (a
// query without limit may page, see supabase::Query) through the client held
// by SupaTessaro, and completes with the backend's error unchanged when the
// backend refuses or cannot be reached.
//
// "delete" is a C++ keyword; the removing operation is called remove().
template <typename Row>
class SupabaseTable
{
public:
    virtual ~SupabaseTable() = default;
    virtual QString tableName() const = 0;
    // Columns that make any ordering of this table total; added as the last
    // order columns when a query without limit pages past 1000 rows.
    virtual QStringList stableOrder() const { return {}; }
    // Columns that never hold null; a query that pages by its order's values
    // then bounds each page by the first of them (see supabase::Query).
    virtual QStringList notNullColumns() const { return {}; }

    Row createRow(QJsonObject data) const { return Row(std::move(data)); }

    // A new select of all columns of the table.
    PostgrestQuery select() const
    {
        return SupaTessaro::client().from(tableName()).select().stableBy(stableOrder()).notNull(notNullColumns());
    }

    // The rows that queryFn's filters and orderings select, in the backend's
    // order; limit caps their number. No limit: all rows.
    QCoro::Task<supabase::Result<QList<Row>>> queryRows(QueryFn queryFn, std::optional<qint64> limit = {}) const
    {
        PostgrestQuery query = queryFn(select());
        if (limit)
            query.limit(*limit);
        query.select();
        return runQuery(std::move(query));
    }

    // Inserts one row; the result is the row as stored (with "id" and the
    // other columns the backend fills in).
    QCoro::Task<supabase::Result<Row>> insert(QJsonObject data) const
    {
        return runInsert(SupaTessaro::client().from(tableName()).insert(data));
    }

    // Sets data's columns on every row filterFn selects; the result is the
    // rows as changed -- empty when the filters matched nothing.
    QCoro::Task<supabase::Result<QList<Row>>> update(QJsonObject data, QueryFn filterFn) const
    {
        return runQuery(filterFn(SupaTessaro::client().from(tableName()).update(data)));
    }

    // Removes every row filterFn selects; the result is the removed rows --
    // empty when the filters matched nothing.
    QCoro::Task<supabase::Result<QList<Row>>> remove(QueryFn filterFn) const
    {
        return runQuery(filterFn(SupaTessaro::client().from(tableName()).remove()));
    }

private:
    // Static: the coroutine must not touch the (temporary) table object after
    // its first suspension.
    static QCoro::Task<supabase::Result<QList<Row>>> runQuery(PostgrestQuery query)
    {
        auto answer = co_await query.executeRows();
        if (!answer)
            co_return answer.error();
        co_return toRows(std::move(*answer));
    }

    static QCoro::Task<supabase::Result<Row>> runInsert(PostgrestQuery query)
    {
        auto answer = co_await query.single();
        if (!answer)
            co_return answer.error();
        Row row(*answer);
        if (auto err = row.validate())
            co_return *err;
        co_return row;
    }

    static supabase::Result<QList<Row>> toRows(QList<supabase::Row> answer)
    {
        if (auto err = tabledetail::firstInvalidRow(Row().columnSpecs(), answer))
            return *err;
        QList<Row> rows;
        rows.reserve(answer.size());
        for (auto &r : answer)
            rows.emplace_back(std::move(r));
        return rows;
    }
};
