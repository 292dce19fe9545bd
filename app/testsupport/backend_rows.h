#pragma once

// Rows for tests, written by the signed-in test account through the same typed
// tables the application uses (so row-level security applies as in the app).
// Each helper aborts the test run when the backend refuses the row: a test that
// could not build its data means nothing.
//
//   const Account me = signUp();
//   const qint64 book = addBook(QStringLiteral("Work"), {{QStringLiteral("default"), true}});
//   const qint64 group = addGroup(book, QStringLiteral("Servers"));
//   const qint64 contact = addContact(book, group, QStringLiteral("pc"));

#include "backend/supabase/database/database.h"

#include <supabase/result.h>

#include <QJsonObject>
#include <QString>

#include <optional>
#include <type_traits>

namespace testsupport {

// The value of a result the test cannot go on without.
template <typename T>
T must(supabase::Result<T> r, const char *what)
{
    if (!r)
        qFatal("%s: %s", what, qPrintable(r.error().toString()));
    return std::move(r).value();
}

// The rows of Table whose column holds value, as the signed-in account reads
// them, ordered by orderBy when given.
template <typename Table>
auto rowsWhere(const QString &column, const QJsonValue &value, const QString &orderBy = {})
{
    auto rows = QCoro::waitFor(Table().queryRows([column, value, orderBy](PostgrestQuery q) {
        q.eq(column, value);
        if (!orderBy.isEmpty())
            q.order(orderBy);
        return q;
    }));
    return must(std::move(rows), "a query of the test");
}

// The row of Table with that id, none when the signed-in account reads none.
template <typename Table>
auto rowById(qint64 id)
{
    const auto rows = rowsWhere<Table>(QStringLiteral("id"), id);
    using Row = typename std::decay_t<decltype(rows)>::value_type;
    return rows.isEmpty() ? std::optional<Row>() : std::optional<Row>(rows.first());
}

// Inserts one row into Table and returns its "id".
template <typename Table>
qint64 insertRow(const QJsonObject &data)
{
    auto row = QCoro::waitFor(Table().insert(data));
    if (!row)
        qFatal("insert into %s failed: %s", qPrintable(Table().tableName()), qPrintable(row.error().toString()));
    return row->data().value(QStringLiteral("id")).toInteger();
}

// A book of the current user; extra adds columns ("default", "password", ...).
qint64 addBook(const QString &name, QJsonObject extra = {});
qint64 addGroup(qint64 bookId, const QString &name);
// A contact with a random connection ID; extra adds columns ("favourite", ...).
qint64 addContact(qint64 bookId, std::optional<qint64> groupId = {}, const QString &alias = QStringLiteral("pc"),
                  QJsonObject extra = {});
qint64 addTag(const QString &name);
void tagContact(qint64 tagId, qint64 contactId);
// Shares a book of the current user with an account by name, with the rights given.
void shareWith(qint64 bookId, const QString &userId, QJsonObject rights = {});

// Gives the row of table ("book", "group", "contact", "tag") with that id a new
// id past 2^bits (31, 32 or 53; past 53 an odd one, which no double holds),
// drawn at random so that tests never share one, and returns it. Written as the
// database owner (accounts never choose keys); call it before other rows refer
// to the row.
qint64 moveToBigId(const QString &table, qint64 id, int bits);

}  // namespace testsupport
