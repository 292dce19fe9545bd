#pragma once

#include <supabase/result.h>
#include <supabase/rows.h>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A time of day, held as today's local date-time at that time.
struct PostgresTime
{
    std::optional<QDateTime> time;

    static PostgresTime tryParse(const QString &text);
    // The time part of the held date-time ("14:03:07.000"), none without one.
    std::optional<QString> toIso8601String() const;
    QString toString() const { return toIso8601String().value_or(QString()); }
    friend bool operator==(const PostgresTime &, const PostgresTime &) = default;
};

struct LatLng
{
    double latitude = 0;
    double longitude = 0;

    QString toString() const;
    // Numerically equal coordinates; a NaN equals nothing.
    friend bool operator==(const LatLng &a, const LatLng &b)
    {
        return a.latitude == b.latitude && a.longitude == b.longitude;
    }
};
size_t qHash(const LatLng &value, size_t seed = 0);

// The kinds of column value a row getter decodes to.
enum class ColumnType { Int, Double, Text, Bool, DateTime, Time, LatLngValue };

// One declared column of a row class: what queryRows checks in every returned row.
struct ColumnSpec
{
    const char *name;
    ColumnType type;
    bool nullable;
};

namespace rowdecode {
// The decoding of one stored value to T. Absent/null values give nullopt; a
// value of the wrong JSON kind gives an Error (kind Decode).
using supabase::Value;
template <typename T>
supabase::Result<std::optional<T>> decode(const Value &value);
template <> supabase::Result<std::optional<qint64>> decode(const Value &value);
template <> supabase::Result<std::optional<double>> decode(const Value &value);
template <> supabase::Result<std::optional<QString>> decode(const Value &value);
template <> supabase::Result<std::optional<bool>> decode(const Value &value);
template <> supabase::Result<std::optional<QDateTime>> decode(const Value &value);
template <> supabase::Result<std::optional<PostgresTime>> decode(const Value &value);
template <> supabase::Result<std::optional<LatLng>> decode(const Value &value);
// ISO 8601 text to local time; text with "Z" or an offset is that instant,
// text without one is local time. Not a date-time: nullopt.
std::optional<QDateTime> parseDateTime(QStringView text);
// Whether a stored value fits a declared column (null check and JSON kind).
std::optional<supabase::Error> checkColumn(const ColumnSpec &spec, const Value &value);
}  // namespace rowdecode

// One row returned by the backend for a table or view: the column map exactly
// as it arrived, read through typed getters. Rows are values; nothing writes
// into one.
//
// Decoding failures never crash: a getter of a non-null column that finds no
// value, or any getter that finds a value of the wrong kind, returns a default
// and records the error (decodeError()). SupabaseTable::queryRows/insert check
// every declared column up front and report such a row as an Error result, so
// rows handed out by them always decode.
class SupabaseDataRow
{
public:
    explicit SupabaseDataRow(const QJsonObject &data = {}) : m_row(supabase::Row::fromObject(data)) {}
    explicit SupabaseDataRow(supabase::Row row) : m_row(std::move(row)) {}
    virtual ~SupabaseDataRow() = default;
    SupabaseDataRow(const SupabaseDataRow &) = default;
    SupabaseDataRow &operator=(const SupabaseDataRow &) = default;

    // The column map as the backend returned it.
    QJsonObject data() const { return m_row.toObject(); }
    const supabase::Row &row() const { return m_row; }
    virtual QString tableName() const = 0;
    // The columns the row class declares (getters and checked columns).
    virtual const QList<ColumnSpec> &columnSpecs() const;

    // The column decoded to T; nullopt when absent or null, or (recorded as
    // decodeError) when of the wrong kind.
    template <typename T>
    std::optional<T> getField(const QString &column) const
    {
        auto r = rowdecode::decode<T>(m_row.value(column));
        if (!r.ok()) {
            recordError(column, r.error());
            return std::nullopt;
        }
        return *r;
    }
    // The same with the error returned instead of recorded.
    template <typename T>
    supabase::Result<std::optional<T>> tryGetField(const QString &column) const
    {
        return rowdecode::decode<T>(m_row.value(column));
    }
    // For non-null columns: the value, or T{} with the failure recorded.
    template <typename T>
    T requiredField(const QString &column) const
    {
        auto v = getField<T>(column);
        if (!v) {
            if (!m_error)
                recordMissing(column);
            return T{};
        }
        return *std::move(v);
    }

    // The first decoding failure of a getter on this row, if any.
    const std::optional<supabase::Error> &decodeError() const { return m_error; }
    // Checks every declared column (null checks and kinds).
    std::optional<supabase::Error> validate() const;

    // "Table: <name>\nRow Data: {\n  (kind) "col": value,\n}"
    QString toString() const;
    // Equal column maps, whatever the row class.
    friend bool operator==(const SupabaseDataRow &a, const SupabaseDataRow &b) { return a.data() == b.data(); }
    size_t hash() const;

private:
    void recordError(const QString &column, const supabase::Error &error) const;
    void recordMissing(const QString &column) const;

    supabase::Row m_row;
    mutable std::optional<supabase::Error> m_error;
};

inline size_t qHash(const SupabaseDataRow &row, size_t seed = 0) { return row.hash() ^ seed; }

// ---- Declarative columns ---------------------------------------------------
// A row class lists its columns once, one line each, in an X-macro:
//
//   #define VORLUNE_TAG_COLUMNS(COLUMN, CHECK) <backslash>
//       COLUMN(id, "id", Int, Required)         <backslash>
//       COLUMN(name, "name", Text, Required)
//
// COLUMN(getter, "column", Type, Required|Nullable) makes a getter; CHECK("column",
// Type, Required|Nullable) declares a column that is read with getField only.
// VORLUNE_ROW_COLUMNS(LIST) inside the class generates the getters and columnSpecs().
#define VORLUNE_CT_Int qint64
#define VORLUNE_CT_Double double
#define VORLUNE_CT_Text QString
#define VORLUNE_CT_Bool bool
#define VORLUNE_CT_DateTime QDateTime
#define VORLUNE_CT_Time PostgresTime
#define VORLUNE_CT_LatLng LatLng
#define VORLUNE_CTE_Int ColumnType::Int
#define VORLUNE_CTE_Double ColumnType::Double
#define VORLUNE_CTE_Text ColumnType::Text
#define VORLUNE_CTE_Bool ColumnType::Bool
#define VORLUNE_CTE_DateTime ColumnType::DateTime
#define VORLUNE_CTE_Time ColumnType::Time
#define VORLUNE_CTE_LatLng ColumnType::LatLngValue
#define VORLUNE_NULLABLE_Required false
#define VORLUNE_NULLABLE_Nullable true

#define VORLUNE_GETTER_Required(getter, column, T) \
    T getter() const { return requiredField<T>(QStringLiteral(column)); }
#define VORLUNE_GETTER_Nullable(getter, column, T) \
    std::optional<T> getter() const { return getField<T>(QStringLiteral(column)); }

#define VORLUNE_ROW_GETTER(getter, column, type, nullness) \
    VORLUNE_GETTER_##nullness(getter, column, VORLUNE_CT_##type)
#define VORLUNE_ROW_NO_GETTER(column, type, nullness)
#define VORLUNE_ROW_SPEC(getter, column, type, nullness) \
    ColumnSpec{column, VORLUNE_CTE_##type, VORLUNE_NULLABLE_##nullness},
#define VORLUNE_ROW_CHECK_SPEC(column, type, nullness) \
    ColumnSpec{column, VORLUNE_CTE_##type, VORLUNE_NULLABLE_##nullness},

#define VORLUNE_ROW_COLUMNS(LIST)                                           \
    LIST(VORLUNE_ROW_GETTER, VORLUNE_ROW_NO_GETTER)                         \
    const QList<ColumnSpec> &columnSpecs() const override                   \
    {                                                                       \
        static const QList<ColumnSpec> specs{LIST(VORLUNE_ROW_SPEC, VORLUNE_ROW_CHECK_SPEC)}; \
        return specs;                                                       \
    }
