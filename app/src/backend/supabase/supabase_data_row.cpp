/*
 * Decodes the raw JSON values of a backend row into typed values. The rowdecode::decode
 * specialisations give nullopt for null or absent values and an Error for the wrong JSON kind; the
 * row getters call them, and recordError keeps the first failure on the row. parseDateTime serves
 * both the date-time and the time-of-day decoders, and toString and hash walk the columns in the
 * row's own order.
 */
#include "backend/supabase/supabase_data_row.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

using supabase::Error;
using supabase::Result;

namespace rowdecode {

namespace {

// Builds the Decode error text: a string where a number was wanted gives "Expected a number, got
// text"; type() codes 0 to 5 pick the word, and any other code reads "undefined".
Error wrongKind(const char *expected, const Value &value)
{
    static const char *const kinds[] = {"null", "bool", "number", "text", "array", "object"};
    const int t = value.type();
    const char *got = (t >= 0 && t <= 5) ? kinds[t] : "undefined";
    return Error::decode(QStringLiteral("Expected %1, got %2").arg(QLatin1String(expected), QLatin1String(got)));
}

// Null and absent count alike, so a column left out of the reply decodes the same as one sent as
// null.
bool isMissing(const Value &v) { return v.isNull() || v.isUndefined(); }
bool isMissing(const QJsonValue &v) { return v.isNull() || v.isUndefined(); }

}  // namespace

template <>
Result<std::optional<qint64>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<qint64>();
    if (!value.isDouble())
        return wrongKind("a number", value);
    // Whole numbers keep every digit; others round half away from zero.
    if (value.isInteger())
        return std::optional<qint64>(value.toInteger());
    // Fractions round half away from zero, so 2.5 gives 3 and -2.5 gives -3; a rounded value
    // outside the integer range becomes an error instead of being cast.
    const double rounded = std::round(value.toDouble());
    if (!Value::isIntegerRange(rounded))
        return wrongKind("a whole number in range", value);
    return std::optional<qint64>(static_cast<qint64>(rounded));
}

template <>
Result<std::optional<double>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<double>();
    if (!value.isDouble())
        return wrongKind("a number", value);
    return std::optional<double>(value.toDouble());
}

template <>
Result<std::optional<QString>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<QString>();
    if (!value.isString())
        return wrongKind("text", value);
    return std::optional<QString>(value.toString());
}

template <>
Result<std::optional<bool>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<bool>();
    if (!value.isBool())
        return wrongKind("a boolean", value);
    return std::optional<bool>(value.toBool());
}

template <>
Result<std::optional<QDateTime>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<QDateTime>();
    if (!value.isString())
        return wrongKind("a date-time text", value);
    return parseDateTime(value.toString());
}

template <>
Result<std::optional<PostgresTime>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<PostgresTime>();
    if (!value.isString())
        return wrongKind("a time-of-day text", value);
    // Unreadable text is not an error here: tryParse always returns, so the result holds a
    // PostgresTime whose time is empty.
    return std::optional<PostgresTime>(PostgresTime::tryParse(value.toString()));
}

template <>
Result<std::optional<LatLng>> decode(const Value &value)
{
    if (isMissing(value))
        return std::optional<LatLng>();
    // Accepts an object or text holding one; text that does not parse to an object leaves o empty,
    // which ends in nullopt below.
    QJsonObject o;
    if (value.isObject())
        o = value.toObject();
    else if (value.isString())
        o = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    else
        return wrongKind("an object", value);
    // The short key wins unless it is absent or null, so {"lat": 1, "latitude": 2} reads 1 and
    // {"latitude": 2} reads 2.
    auto member = [&o](const char *first, const char *second) {
        const QJsonValue v = o.value(QLatin1String(first));
        return isMissing(v) ? o.value(QLatin1String(second)) : v;
    };
    const QJsonValue lat = member("lat", "latitude");
    const QJsonValue lng = member("lng", "longitude");
    // A missing or non-numeric coordinate gives nullopt, not an Error.
    if (!lat.isDouble() || !lng.isDouble())
        return std::optional<LatLng>();
    return std::optional<LatLng>(LatLng{lat.toDouble(), lng.toDouble()});
}

std::optional<QDateTime> parseDateTime(QStringView text)
{
    // The database writes "2025-02-05T14:03:07.123456+00:00"; also accepted:
    // a blank for the "T", any number of fraction digits, "Z", "+HH", "+HHMM".
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto m = re.match(text.trimmed().toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    int msecs = 0;
    if (m.hasCaptured(7)) {
        // Fraction to milliseconds, rounded.
        const QString frac = QString(m.captured(7) + QStringLiteral("000000")).left(7);
        msecs = static_cast<int>(std::lround(frac.toLongLong() / 10000.0));
    }
    // Time parts left out capture nothing and toInt() gives 0, so a date alone is midnight and
    // "14:03" has 0 seconds.
    QTime time(m.capturedView(4).toInt(), m.capturedView(5).toInt(), m.capturedView(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QStringView zone = m.capturedView(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        if (zone != u"Z" && zone != u"z") {
            const QString digits = zone.mid(1).toString().remove(u':');
            // "+05:30" becomes "0530", 5 h and 30 min, or 19800 s; "-03" becomes "03" with no
            // minutes, then -10800 s.
            offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
            if (zone.startsWith(u'-'))
                offset = -offset;
        }
        dt = QDateTime(date, time, QTimeZone(offset));
    }
    // Milliseconds are added after construction, so a fraction that rounds to 1000 ms, such as
    // "9996", carries into the next second rather than making an invalid QTime.
    dt = dt.addMSecs(msecs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toLocalTime();
}

}  // namespace rowdecode

PostgresTime PostgresTime::tryParse(const QString &text)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    PostgresTime t;
    // Prefixes today's local date and a "T" so the date-time parser reads the time with any
    // offset, such as "14:03:07+02"; text it rejects leaves time empty.
    t.time = rowdecode::parseDateTime(QString(today + u'T' + text));
    return t;
}

std::optional<QString> PostgresTime::toIso8601String() const
{
    if (!time)
        return std::nullopt;
    // Formats the held local time, so a time read with an offset comes back shifted to local time.
    return time->toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString LatLng::toString() const
{
    return QStringLiteral("LatLng(lat: %1, lng: %2)").arg(latitude).arg(longitude);
}

size_t qHash(const LatLng &value, size_t seed)
{
    return ::qHash(value.latitude, seed) + ::qHash(value.longitude, seed);
}

const QList<ColumnSpec> &SupabaseDataRow::columnSpecs() const
{
    static const QList<ColumnSpec> none;
    return none;
}

std::optional<Error> SupabaseDataRow::validate() const
{
    // Checks the columns in declaration order and returns only the first failure.
    for (const ColumnSpec &spec : columnSpecs()) {
        if (auto err = rowdecode::checkColumn(spec, m_row.value(QLatin1String(spec.name))))
            return err;
    }
    return std::nullopt;
}

void SupabaseDataRow::recordError(const QString &column, const Error &error) const
{
    // Only the first failure is kept, so decodeError() names the earliest one; m_error is mutable
    // because the getters that record into it are const.
    if (m_error)
        return;
    Error e = error;
    // The message gains the column and the table, e.g. Column "name" of tag: Expected text, got
    // number.
    e.message = QStringLiteral("Column \"%1\" of %2: %3").arg(column, tableName(), error.message);
    m_error = e;
}

void SupabaseDataRow::recordMissing(const QString &column) const
{
    recordError(column, Error::decode(QStringLiteral("no value in a column that requires one")));
}

namespace {

QString kindWord(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("Null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // A whole-valued number is labelled int, so 3.0 shows as (int) and 3.5 as (double).
        return std::trunc(d) == d ? QStringLiteral("int") : QStringLiteral("double");
    }
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("List");
    case QJsonValue::Object: return QStringLiteral("Map");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("Undefined");
}

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers print without a fraction, "3" rather than "3.0".
        return std::trunc(d) == d ? QString::number(v.toInteger()) : QString::number(d);
    }
    case QJsonValue::String: return v.toString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return {};
}

}  // namespace

QString SupabaseDataRow::toString() const
{
    QString s = QStringLiteral("Table: ") + tableName() + QStringLiteral("\nRow Data: {");
    const QStringList &names = m_row.columnNames();
    // Only a row with columns gets the line break; an empty row prints "Row Data: {}".
    if (!names.isEmpty())
        s += u'\n';
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QJsonValue v = m_row.values()[i].toJsonValue();
        s += QStringLiteral("  (") + kindWord(v) + QStringLiteral(") \"") + names[i] + QStringLiteral("\": ") +
             valueText(v) + QStringLiteral(",\n");
    }
    s += u'}';
    return s;
}

size_t SupabaseDataRow::hash() const
{
    // Order-independent over the columns (a sum), combined with the table.
    size_t columns = 0;
    const QStringList &names = m_row.columnNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        columns += ::qHash(names[i]) * 31 + ::qHash(m_row.values()[i].toJsonValue());
    return ::qHash(tableName()) ^ (columns * 1000003u);
}
