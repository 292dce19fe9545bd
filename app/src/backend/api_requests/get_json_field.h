#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// A value read from a decoded answer was not of the type its reader needs.
class TzTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Evaluates a JSON path ("$", "$.data", "$.a.b", "$.items[0]", "$['key']", "$.list[*]")
// on a decoded value. No match gives no value; one match its value; several matches
// the array of their values. With isForList, a single value that is not an array
// comes back as an array of that one value.
std::optional<QJsonValue> getJsonField(const QJsonValue &json, const QString &path, bool isForList = false);

// Conversions of a value read by getJsonField. No value stays no value; a value of
// another type throws TzTypeError.
std::optional<QString> castToString(const std::optional<QJsonValue> &value);
std::optional<double> castToDouble(const std::optional<QJsonValue> &value);
// A number whose whole part equals it (3.0) becomes that whole number; 3.5 throws.
std::optional<qint64> castToInt(const std::optional<QJsonValue> &value);
std::optional<bool> castToBool(const std::optional<QJsonValue> &value);

template <typename T> std::optional<T> castToType(const std::optional<QJsonValue> &value);
template <> inline std::optional<QString> castToType(const std::optional<QJsonValue> &v) { return castToString(v); }
template <> inline std::optional<double> castToType(const std::optional<QJsonValue> &v) { return castToDouble(v); }
template <> inline std::optional<qint64> castToType(const std::optional<QJsonValue> &v) { return castToInt(v); }
template <> inline std::optional<bool> castToType(const std::optional<QJsonValue> &v) { return castToBool(v); }
