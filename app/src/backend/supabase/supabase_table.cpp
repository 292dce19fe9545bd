/*
 * Builds optional equality filters and checks decoded backend rows against a table's declared
 * columns before typed rows are built from them. checkColumn judges one value against its
 * ColumnSpec: an absent value passes only for a nullable column, and a present value must have the
 * JSON kind that the declared type needs. firstInvalidRow walks an answer's rows in order and
 * looks up each spec's position in the row's column list. It reuses those positions while
 * consecutive rows share the list, and returns the first failure tagged with its zero-based row
 * index.
 */
#include "backend/supabase/supabase_table.h"

#include <QJsonArray>

#include <cmath>

PostgrestQuery &eqOrNull(PostgrestQuery &query, const QString &column, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return query;
    return query.eq(column, value);
}

PostgrestQuery &neqOrNull(PostgrestQuery &query, const QString &column, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return query;
    return query.neq(column, value);
}

namespace rowdecode {

std::optional<supabase::Error> checkColumn(const ColumnSpec &spec, const Value &value)
{
    const bool missing = value.isNull() || value.isUndefined();
    if (missing) {
        if (spec.nullable)
            return std::nullopt;
        return supabase::Error::decode(QStringLiteral("Column \"%1\" has no value").arg(QLatin1String(spec.name)));
    }
    bool ok = true;
    switch (spec.type) {
    // A whole number must fit the 64 bits it is read into.
    case ColumnType::Int:
        // Example: 7.5 is a double but not an integer, and it rounds to 8, which fits, so it
        // passes. 1e300 rounds to itself, which is outside the range, so it fails.
        ok = value.isDouble() && (value.isInteger() || Value::isIntegerRange(std::round(value.toDouble())));
        break;
    case ColumnType::Double: ok = value.isDouble(); break;
    case ColumnType::Bool: ok = value.isBool(); break;
    case ColumnType::Text:
    case ColumnType::DateTime:
    case ColumnType::Time: ok = value.isString(); break;
    case ColumnType::LatLngValue: ok = value.isObject() || value.isString(); break;
    }
    if (ok)
        return std::nullopt;
    return supabase::Error::decode(
        QStringLiteral("Column \"%1\" holds a value of the wrong kind").arg(QLatin1String(spec.name)));
}

}  // namespace rowdecode

namespace tabledetail {

std::optional<supabase::Error> firstInvalidRow(const QList<ColumnSpec> &specs, const QList<supabase::Row> &rows)
{
    if (specs.isEmpty())
        return std::nullopt;
    // Column positions are resolved once per set of columns (once per answer).
    const supabase::RowColumns *resolvedFor = nullptr;
    QList<qsizetype> positions(specs.size(), -1);
    // Stands in for a column the row lacks, so checkColumn sees it as missing and applies the
    // nullable rule.
    static const supabase::Value undefined;
    qsizetype index = 0;
    for (const supabase::Row &row : rows) {
        // Rows of one answer point at the same column list, so positions are found once. A row
        // without a list resets every position to -1.
        if (row.columns() != resolvedFor || !resolvedFor) {
            resolvedFor = row.columns();
            for (qsizetype i = 0; i < specs.size(); ++i)
                positions[i] = resolvedFor ? resolvedFor->indexOf(QLatin1String(specs[i].name)) : -1;
        }
        for (qsizetype i = 0; i < specs.size(); ++i) {
            const supabase::Value &v = positions[i] < 0 ? undefined : row.values()[positions[i]];
            if (auto err = rowdecode::checkColumn(specs[i], v)) {
                err->message += QStringLiteral(" (row %1)").arg(index);
                return err;
            }
        }
        ++index;
    }
    return std::nullopt;
}

}  // namespace tabledetail
