/*
 * Evaluates a small JSON path language on a decoded value and converts what it finds to C++ types.
 * parsePath turns the path text into Steps, apply runs one step over every current match, and
 * getJsonField folds the steps starting from the whole value before shaping the result. The cast
 * functions turn that result into text, numbers or booleans. They treat absence and JSON null
 * alike as no value and throw TzTypeError for any other type.
 */
#include "backend/api_requests/get_json_field.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <cmath>

namespace {
// member is read only by Member steps and index only by Index steps.
struct Step
{
    enum Kind { Member, Index, Wildcard } kind;
    QString member;
    qsizetype index = 0;
};

// Splits "$.a['b'][0][*].c" into steps; an unreadable path gives nullopt.
std::optional<QList<Step>> parsePath(const QString &path)
{
    if (!path.startsWith(u'$'))
        return std::nullopt;
    QList<Step> steps;
    qsizetype i = 1;
    while (i < path.size()) {
        // A dot step takes the name up to the next dot or bracket: "$.a.b" gives Member a, Member
        // b, while "$..a" has an empty name and fails.
        if (path[i] == u'.') {
            qsizetype j = i + 1;
            while (j < path.size() && path[j] != u'.' && path[j] != u'[')
                ++j;
            const QString name = path.mid(i + 1, j - i - 1);
            if (name.isEmpty())
                return std::nullopt;
            // ".*" is the same wildcard as "[*]".
            steps.append(name == u"*" ? Step{Step::Wildcard, {}} : Step{Step::Member, name});
            i = j;
        } else if (path[i] == u'[') {
            // The first closing bracket ends the step, so a quoted key cannot contain ].
            const qsizetype close = path.indexOf(u']', i);
            if (close < 0)
                return std::nullopt;
            QString inner = path.mid(i + 1, close - i - 1).trimmed();
            if (inner == u"*") {
                steps.append(Step{Step::Wildcard, {}});
            } else if (inner.size() >= 2 && (inner.front() == u'\'' || inner.front() == u'"')) {
                steps.append(Step{Step::Member, inner.mid(1, inner.size() - 2)});
            } else {
                bool ok = false;
                // Anything else must be a whole number, and a negative one such as [-1] is
                // accepted.
                const qsizetype n = inner.toLongLong(&ok);
                if (!ok)
                    return std::nullopt;
                steps.append(Step{Step::Index, {}, n});
            }
            i = close + 1;
        } else {
            // Any other character after a step, as in "$a", makes the path unreadable.
            return std::nullopt;
        }
    }
    return steps;
}

// Values that do not fit the step drop out without error, so a missing member or an index out of
// range simply leaves fewer matches.
QList<QJsonValue> apply(const Step &step, const QList<QJsonValue> &values)
{
    QList<QJsonValue> out;
    for (const auto &v : values) {
        if (step.kind == Step::Member && v.isObject() && v.toObject().contains(step.member)) {
            out.append(v.toObject().value(step.member));
        } else if (step.kind == Step::Index && v.isArray()) {
            const auto a = v.toArray();
            // A negative index counts from the end: in [1,2,3], -1 gives index 2 and so 3, while
            // -4 gives -1 and is dropped.
            const qsizetype idx = step.index < 0 ? a.size() + step.index : step.index;
            if (idx >= 0 && idx < a.size())
                out.append(a.at(idx));
        } else if (step.kind == Step::Wildcard && v.isArray()) {
            for (const auto &item : v.toArray())
                out.append(item);
        } else if (step.kind == Step::Wildcard && v.isObject()) {
            // An object's members are taken in QJsonObject's key order.
            for (const auto &item : v.toObject())
                out.append(item);
        }
    }
    return out;
}

// The number printed is the QJsonValue::Type value of what was found.
[[noreturn]] void typeError(const char *wanted, const QJsonValue &v)
{
    throw TzTypeError(std::string("expected ") + wanted + ", got JSON type " + std::to_string(int(v.type())));
}
} // namespace

std::optional<QJsonValue> getJsonField(const QJsonValue &json, const QString &path, bool isForList)
{
    const auto steps = parsePath(path);
    if (!steps)
        return std::nullopt;
    // Starts from a single match, the whole value; each step then maps all the current matches.
    QList<QJsonValue> matches{json};
    for (const auto &step : *steps)
        matches = apply(step, matches);
    if (matches.isEmpty())
        return std::nullopt;
    // Several matches always come back as one array, with or without isForList.
    if (matches.size() > 1) {
        QJsonArray all;
        for (const auto &m : matches)
            all.append(m);
        return QJsonValue(all);
    }
    const QJsonValue one = matches.first();
    if (isForList && !one.isArray()) {
        // An object's members are not "items": a single object is one item.
        return QJsonValue(QJsonArray{one});
    }
    return one;
}

std::optional<QString> castToString(const std::optional<QJsonValue> &value)
{
    if (!value || value->isNull() || value->isUndefined())
        return std::nullopt;
    // Any other type throws; for example, the number 7 read as text.
    if (!value->isString())
        typeError("text", *value);
    return value->toString();
}

std::optional<double> castToDouble(const std::optional<QJsonValue> &value)
{
    if (!value || value->isNull() || value->isUndefined())
        return std::nullopt;
    if (!value->isDouble())
        typeError("number", *value);
    return value->toDouble();
}

std::optional<qint64> castToInt(const std::optional<QJsonValue> &value)
{
    const auto d = castToDouble(value);
    if (!d)
        return std::nullopt;
    // 3.0 passes as 3, and 3.5 throws.
    if (std::trunc(*d) != *d)
        throw TzTypeError("expected a whole number, got " + std::to_string(*d));
    return qint64(*d);
}

std::optional<bool> castToBool(const std::optional<QJsonValue> &value)
{
    if (!value || value->isNull() || value->isUndefined())
        return std::nullopt;
    if (!value->isBool())
        typeError("boolean", *value);
    return value->toBool();
}
