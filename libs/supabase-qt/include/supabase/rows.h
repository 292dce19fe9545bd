#pragma once

#include "supabase/result.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace supabase {

// The column names of a set of rows, shared by every row that has them in
// the same order (all rows of one answer, as the REST interface writes them).
class RowColumns
{
public:
    explicit RowColumns(QStringList names);
    const QStringList &names() const { return m_names; }
    // Position of a column, -1 when absent.
    qsizetype indexOf(const QString &name) const { return m_index.value(name, -1); }
    qsizetype indexOf(QLatin1String name) const;

private:
    QStringList m_names;
    QHash<QString, qsizetype> m_index;
};

// One column value of a returned row. Like QJsonValue, but cheap to make for
// the scalars that rows are made of (a QJsonValue holding a text allocates a
// container of its own); objects and arrays are kept as QJsonValue.
class Value
{
public:
    Value() = default;  // undefined: the row has no such column
    explicit Value(std::nullptr_t) : m(nullptr) {}
    explicit Value(bool b) : m(b) {}
    explicit Value(qint64 i) : m(i) {}
    explicit Value(double d) : m(d) {}
    explicit Value(QString s) : m(std::move(s)) {}
    static Value fromJson(const QJsonValue &v);

    QJsonValue::Type type() const;
    bool isUndefined() const { return m.index() == 0; }
    bool isNull() const { return m.index() == 1; }
    bool isBool() const { return m.index() == 2; }
    bool isDouble() const { return m.index() == 3 || m.index() == 4; }  // any number
    bool isInteger() const { return m.index() == 3; }
    bool isString() const { return m.index() == 5; }
    bool isObject() const { return m.index() == 6 && std::get<6>(m).isObject(); }
    bool isArray() const { return m.index() == 6 && std::get<6>(m).isArray(); }

    bool toBool() const { return isBool() && std::get<2>(m); }
    qint64 toInteger() const;
    // True when the number can be converted to qint64 (NaN and values beyond its range cannot).
    static bool isIntegerRange(double d);
    double toDouble() const;
    QString toString() const { return isString() ? std::get<5>(m) : QString(); }
    QJsonObject toObject() const { return m.index() == 6 ? std::get<6>(m).toObject() : QJsonObject(); }
    QJsonValue toJsonValue() const;

private:
    std::variant<std::monostate, std::nullptr_t, bool, qint64, double, QString, QJsonValue> m;
};

// One returned row: its values in column order plus the shared column names.
// Cheaper to make and to read than a QJsonObject per row; toObject() gives
// the column map.
class Row
{
public:
    Row() = default;
    Row(std::shared_ptr<const RowColumns> columns, QList<Value> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}
    static Row fromObject(const QJsonObject &object);

    // The column's value; undefined when the row has no such column.
    const Value &value(const QString &column) const;
    const Value &value(QLatin1String column) const;
    QJsonObject toObject() const;
    qsizetype columnCount() const { return m_values.size(); }
    const QStringList &columnNames() const;
    const QList<Value> &values() const { return m_values; }
    // Rows of one answer share this object; lets a reader resolve column
    // positions once per answer instead of once per row.
    const RowColumns *columns() const { return m_columns.get(); }

private:
    std::shared_ptr<const RowColumns> m_columns;
    QList<Value> m_values;
};

// Decodes a JSON array of objects (an answer of the REST interface). A fast
// path reads flat rows directly; anything else falls back to QJsonDocument.
Result<QList<Row>> decodeRows(const QByteArray &json);

}  // namespace supabase
