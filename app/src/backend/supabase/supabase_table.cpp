#include "backend/supabase/supabase_table.h"

#include <QJsonArray>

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

std::optional<supabase::Error> checkColumn(const ColumnSpec &spec, const QJsonValue &value)
{
    const bool missing = value.isNull() || value.isUndefined();
    if (missing) {
        if (spec.nullable)
            return std::nullopt;
        return supabase::Error::decode(QStringLiteral("Column \"%1\" has no value").arg(QLatin1String(spec.name)));
    }
    bool ok = true;
    switch (spec.type) {
    case ColumnType::Int:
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

std::optional<supabase::Error> firstInvalidRow(const QList<ColumnSpec> &specs, const QJsonArray &rows)
{
    qsizetype index = 0;
    for (const QJsonValue &v : rows) {
        if (!v.isObject())
            return supabase::Error::decode(QStringLiteral("Row %1 is not a JSON object").arg(index));
        if (!specs.isEmpty()) {
            const QJsonObject row = v.toObject();
            for (const ColumnSpec &spec : specs) {
                if (auto err = rowdecode::checkColumn(spec, row.value(QLatin1String(spec.name)))) {
                    err->message += QStringLiteral(" (row %1)").arg(index);
                    return err;
                }
            }
        }
        ++index;
    }
    return std::nullopt;
}

}  // namespace tabledetail
