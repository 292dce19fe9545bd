#pragma once

#include "supabase/result.h"
#include "supabase/rows.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace supabase {

class Client;

// One request to the database's REST interface, built step by step:
//
//   auto rows = co_await client.from(u"contact"_s).select()
//                   .eq(u"book_id"_s, 7).order(u"alias"_s).execute();
//
// A Query is a plain value: copying it copies the request. The builder
// methods change the query and return it, so they chain. Values are
// percent-encoded by the query itself ("+" reaches the server as "+").
//
// A select without limit() or range() returns ALL matching rows: the query
// pages through them, asking for pageSize rows at a time (the server may cap
// answers below that). When the query has an order, each page continues after
// the last row of the page before it (its values in the order's columns, sent
// as a filter), so that a page costs the same wherever it lies: two chains of
// such pages run at once, one from the start of the order and one from its end
// (the order reversed), until they meet. No total count is asked for: a short
// or an empty page tells the end. For the pages to fit together the order must
// be total; stableBy() names columns that make it so, and they are appended to
// the ordering (after the caller's own order columns, skipping those already
// ordered by) whenever the query pages. notNull() names order columns that
// never hold null: their key needs no null case, and the first of them bounds
// the page's range so that an index on it serves every page. cutsBy() names a
// server function that cuts the order into parts (see src/key_cuts.h): when the
// first order column never holds null, the query asks it for the cuts beside
// the two chains' first pages, and the rows between those pages are read in
// parts, each by a chain of its own, all at once. The cuts are keys the server
// picked from its rows, and each part keeps to the rows between the two first
// pages by a condition the server checks, so the client never makes up a
// value to compare nor compares keys itself. A text key too
// long for an address is sent as its first characters; the rows already read
// that share them are then skipped by offset. A query without an order pages
// by offset, asking for the total with its first page.
class Query
{
public:
    enum class Method { Get, Post, Patch, Delete };

    Query() = default;
    Query(const Client *client, QString table);

    // Reading. columns is the select list ("*", "a,b", "alias:col").
    Query &select(const QString &columns = QStringLiteral("*"));

    // Writing. Each asks the stored/affected rows back (return=representation),
    // so execute() yields them; an update or delete that matched nothing yields
    // an empty array. remove() is the REST "DELETE" ("delete" is a keyword).
    Query &insert(const QJsonObject &row);
    Query &update(const QJsonObject &values);
    Query &remove();

    // Filters; several are joined with AND.
    Query &eq(const QString &column, const QJsonValue &value);
    Query &neq(const QString &column, const QJsonValue &value);
    // value: null, true or false (JSON) or one of the texts "null", "not_null",
    // "true", "false", "unknown".
    Query &is(const QString &column, const QJsonValue &value);
    // Rows whose column holds one of the values: "col=in.(a,b,…)". Items with a
    // character the list grammar reserves are quoted. An empty list matches no row.
    //
    // A long list makes a long address, and servers and proxies refuse addresses
    // beyond a few kilobytes. When the encoded query would exceed
    // ClientOptions::maxQueryBytes, a select without limit() or range() is sent as
    // several requests, each carrying a slice of the longest list, four slices at
    // a time; the rows come back slice after slice, each slice in the query's
    // order (so an order() holds within a slice, not across slices). One slice
    // that fails fails the whole read with its error. Other requests are sent
    // whole.
    Query &in(const QString &column, const QJsonArray &values);

    // Ordering; rows without a value come last unless nullsFirst. The null
    // placement is always sent explicitly.
    Query &order(const QString &column, bool ascending = true, bool nullsFirst = false);
    Query &limit(qint64 count);
    // Rows from..to inclusive, counted from 0.
    Query &range(qint64 from, qint64 to);
    // Columns that make the ordering total when the query has to page.
    Query &stableBy(const QStringList &columns);
    // Order columns that never hold null (see above).
    Query &notNull(const QStringList &columns);
    // The server function that hands out the cuts of the order (see above).
    Query &cutsBy(const QString &function);

    // Sends the query. A select returns the rows (all of them, see above);
    // insert, update and delete return the rows they wrote.
    QCoro::Task<Result<QList<Row>>> executeRows() const;
    // The same as a JSON array.
    QCoro::Task<Result<QJsonArray>> execute() const;
    // Expects exactly one row: insert returns the stored row; a select that
    // finds no row or several fails with PGRST116 (HTTP 406).
    QCoro::Task<Result<QJsonObject>> single() const;

    // For tests and diagnostics: the encoded query string of the first request.
    QByteArray encodedQuery() const;
    const QString &table() const { return m_table; }
    Method method() const { return m_method; }
    std::optional<qint64> limitValue() const { return m_limit; }

private:
    friend struct QueryRunner;
    struct Order
    {
        QString column;
        bool ascending;
        bool nullsFirst;
    };
    struct Filter
    {
        QString column;
        QString opAndValue;   // "op.value", not yet encoded; empty for a list
        QStringList inItems;  // the items of an in() list, each already quoted
        bool isList = false;
    };
    QByteArray encodedQuery(bool paging, qint64 pageOffset, qint64 pageLimit) const;
    Query &filter(const QString &column, const QString &opAndValue);
    // The slices a long query is sent as; just this query when it fits.
    QList<Query> slices() const;

    const Client *m_client = nullptr;
    QString m_table;
    Method m_method = Method::Get;
    QString m_columns = QStringLiteral("*");
    QList<Filter> m_filters;
    QList<Order> m_orders;
    QStringList m_stableBy;
    QStringList m_notNull;
    QString m_cutsBy;
    std::optional<qint64> m_limit;
    std::optional<qint64> m_offset;
    QJsonObject m_body;
};

// The text a filter value is sent as: texts unchanged, whole numbers without a
// fraction, booleans as true/false, null as "null".
QString filterValueText(const QJsonValue &value);
// Percent-encodes everything but the unreserved characters of RFC 3986.
QByteArray percentEncode(const QString &text);
// One item of an in() list: the value's text; in double quotes, with backslash
// and double quote escaped by a backslash, when it is empty or holds a blank or
// one of the characters , . : * ( ) " and backslash.
QString inListItem(const QJsonValue &value);

}  // namespace supabase
