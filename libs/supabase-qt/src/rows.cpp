/*
 * Decodes a JSON array of row objects into Row values, each holding a list of Value cells plus a
 * shared RowColumns that names them. decodeRows first tries FlatReader, a hand-written scanner
 * that lets consecutive rows with the same keys in the same order share one RowColumns. If the
 * scanner gives up, the whole answer is parsed again with QJsonDocument, and each object becomes a
 * Row through Row::fromObject. Value keeps null, bool, qint64, double, string or a nested array or
 * object in a variant whose index selects the case, and converts back to QJsonValue for
 * Row::toObject.
 */
#include "supabase/rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
#include <cstring>

namespace supabase {

RowColumns::RowColumns(QStringList names) : m_names(std::move(names))
{
    // For names {"id","title"} the index holds id→0 and title→1.
    m_index.reserve(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i)
        m_index.insert(m_names[i], i);
}

qsizetype RowColumns::indexOf(QLatin1String name) const
{
    // This Latin-1 overload scans the names in order and returns the first match, or -1 when the
    // name is absent.
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return i;
    return -1;
}

Value Value::fromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return Value(nullptr);
    case QJsonValue::Bool: return Value(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // toInteger returns the fallback when the double has no exact integer value; because the
        // qint64 minimum is itself a real integer, the second test tells it apart. So 3.0 becomes
        // the integer 3, while 2.5 stays a double.
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        if (i != std::numeric_limits<qint64>::min() || d == double(std::numeric_limits<qint64>::min()))
            return Value(i);
        return Value(d);
    }
    case QJsonValue::String: return Value(v.toString());
    // Arrays and objects are kept whole as the QJsonValue in slot 6; type() reads their own kind
    // back from it.
    case QJsonValue::Array:
    case QJsonValue::Object: {
        Value out;
        out.m = v;
        return out;
    }
    // Undefined, like any unlisted type, yields a default Value, which type() reports as
    // Undefined.
    case QJsonValue::Undefined: break;
    }
    return Value();
}

QJsonValue::Type Value::type() const
{
    // Indices follow the variant's order: 1 null, 2 bool, 3 qint64, 4 double, 5 string, 6 nested
    // JSON; anything else counts as undefined.
    switch (m.index()) {
    case 1: return QJsonValue::Null;
    case 2: return QJsonValue::Bool;
    case 3:
    case 4: return QJsonValue::Double;
    case 5: return QJsonValue::String;
    case 6: return std::get<6>(m).type();
    default: return QJsonValue::Undefined;
    }
}

qint64 Value::toInteger() const
{
    if (m.index() == 3)
        return std::get<3>(m);
    // A fraction is cut off; a number beyond the range of qint64 (or NaN)
    // has no integer value and gives 0, like any other non-number.
    if (m.index() == 4 && isIntegerRange(std::get<4>(m)))
        return qint64(std::get<4>(m));
    return 0;
}

bool Value::isIntegerRange(double d)
{
    // The bounds are -2^63 inclusive and 2^63 exclusive, since 2^63 itself does not fit a qint64;
    // NaN fails both comparisons and so is out of range.
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
}

double Value::toDouble() const
{
    // An integer converts to double, which can lose precision above 2^53; non-numbers give 0.
    if (m.index() == 3)
        return double(std::get<3>(m));
    if (m.index() == 4)
        return std::get<4>(m);
    return 0;
}

QJsonValue Value::toJsonValue() const
{
    switch (m.index()) {
    case 1: return QJsonValue(QJsonValue::Null);
    case 2: return QJsonValue(std::get<2>(m));
    case 3: return QJsonValue(std::get<3>(m));
    case 4: return QJsonValue(std::get<4>(m));
    case 5: return QJsonValue(std::get<5>(m));
    case 6: return std::get<6>(m);
    default: return QJsonValue(QJsonValue::Undefined);
    }
}

Row Row::fromObject(const QJsonObject &object)
{
    QList<Value> values;
    // QJsonObject iterates in sorted key order, the same order keys() returns, so values[i] lines
    // up with the i-th column name. Rows from this path therefore list their columns sorted, while
    // FlatReader keeps the answer's order.
    values.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        values.append(Value::fromJson(it.value()));
    return Row(std::make_shared<RowColumns>(object.keys()), std::move(values));
}

namespace {
// A shared undefined result for absent columns lets value() return a reference that stays valid
// after the call.
const Value kUndefined;
}

const Value &Row::value(const QString &column) const
{
    // A default-constructed Row has no columns, so every lookup gives undefined without touching
    // m_values.
    if (!m_columns)
        return kUndefined;
    const qsizetype i = m_columns->indexOf(column);
    return i < 0 ? kUndefined : m_values[i];
}

const Value &Row::value(QLatin1String column) const
{
    if (!m_columns)
        return kUndefined;
    const qsizetype i = m_columns->indexOf(column);
    return i < 0 ? kUndefined : m_values[i];
}

QJsonObject Row::toObject() const
{
    QJsonObject o;
    for (qsizetype i = 0; i < m_values.size(); ++i)
        o.insert(m_columns->names()[i], m_values[i].toJsonValue());
    return o;
}

const QStringList &Row::columnNames() const
{
    // The static empty list lets a row without columns still return a reference.
    static const QStringList none;
    return m_columns ? m_columns->names() : none;
}

namespace {

// A reader for the shape the database writes: [ {"k":scalar,...}, ... ].
// It gives up (returns false) on anything it does not expect, and the caller
// then decodes the answer with QJsonDocument, which also reports errors.
class FlatReader
{
public:
    // The reader walks p toward end, and the key views built later point into json, so the buffer
    // has to stay alive while read() runs.
    explicit FlatReader(const QByteArray &json) : p(json.constData()), end(json.constData() + json.size()) {}

    // Accepts only an array of objects followed by nothing but whitespace; "[]" succeeds with no
    // rows. On false, rows may already hold the rows read before the failure.
    bool read(QList<Row> &rows)
    {
        skipWs();
        if (!take('['))
            return false;
        skipWs();
        if (take(']'))
            return atEnd();
        for (;;) {
            if (!readRow(rows))
                return false;
            skipWs();
            if (take(','))
                continue;
            if (take(']'))
                return atEnd();
            return false;
        }
    }

private:
    const char *p;
    const char *end;
    // The column set of the last row read, which the next row reuses when its keys match.
    std::shared_ptr<const RowColumns> columns;
    std::vector<std::string> columnKeys;  // raw key bytes of `columns`, to compare without decoding
    std::vector<std::string_view> keys;   // the current row's keys

    bool atEnd()
    {
        skipWs();
        return p == end;
    }
    void skipWs()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool take(char c)
    {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    // A string's raw bytes (between the quotes); escaped tells whether it needs unescaping.
    bool rawString(const char *&start, const char *&stop, bool &escaped)
    {
        if (!take('"'))
            return false;
        // A backslash also skips the byte after it, so \" does not end the string. The bytes are
        // only delimited here, not checked, and a missing closing quote fails.
        start = p;
        escaped = false;
        while (p < end && *p != '"') {
            if (*p == '\\') {
                escaped = true;
                ++p;
            }
            ++p;
        }
        if (p >= end)
            return false;
        // stop points at the closing quote, and p moves past it.
        stop = p++;
        return true;
    }

    static bool unescape(const char *s, const char *e, QString &out)
    {
        // Rebuilds the text as UTF-8 bytes and decodes once at the end; an unknown or truncated
        // escape fails, so QJsonDocument can report it.
        QByteArray utf8;
        utf8.reserve(e - s);
        for (; s < e; ++s) {
            if (*s != '\\') {
                utf8 += *s;
                continue;
            }
            if (++s >= e)
                return false;
            switch (*s) {
            case '"': utf8 += '"'; break;
            case '\\': utf8 += '\\'; break;
            case '/': utf8 += '/'; break;
            case 'b': utf8 += '\b'; break;
            case 'f': utf8 += '\f'; break;
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'u': {
                auto hex = [&](const char *h, char16_t &v) {
                    if (e - h < 4)
                        return false;
                    unsigned x = 0;
                    auto r = std::from_chars(h, h + 4, x, 16);
                    if (r.ptr != h + 4)
                        return false;
                    v = char16_t(x);
                    return true;
                };
                char16_t u[2];
                if (!hex(s + 1, u[0]))
                    return false;
                // s now sits on the last hex digit, and the loop's ++s steps past it.
                s += 4;
                int n = 1;
                if (QChar::isHighSurrogate(u[0]) && e - s > 6 && s[1] == '\\' && s[2] == 'u' && hex(s + 3, u[1]) &&
                    QChar::isLowSurrogate(u[1])) {
                    s += 6;
                    n = 2;
                }
                utf8 += QString(reinterpret_cast<const QChar *>(u), n).toUtf8();
                break;
            }
            default: return false;
            }
        }
        out = QString::fromUtf8(utf8);
        return true;
    }

    bool readValue(Value &v)
    {
        if (p >= end)
            return false;
        switch (*p) {
        case '"': {
            const char *s, *e;
            bool escaped;
            if (!rawString(s, e, escaped))
                return false;
            // Strings without escapes are decoded straight from the input bytes.
            if (!escaped) {
                v = Value(QString::fromUtf8(s, e - s));
                return true;
            }
            QString text;
            if (!unescape(s, e, text))
                return false;
            v = Value(std::move(text));
            return true;
        }
        case 't':
            // Literals are matched by their bytes only; what follows them is checked by the
            // caller's test for ',' or '}'.
            if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
                p += 4;
                v = Value(true);
                return true;
            }
            return false;
        case 'f':
            if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
                p += 5;
                v = Value(false);
                return true;
            }
            return false;
        case 'n':
            if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                p += 4;
                v = Value(nullptr);
                return true;
            }
            return false;
        case '{':
        case '[': return readNested(v);
        // Anything else is tried as a number; a stray character leaves p == s and fails.
        default: return readNumber(v);
        }
    }

    bool readNumber(Value &v)
    {
        const char *s = p;
        // The scan is permissive: it takes digits and any of . e E + - and lets from_chars judge
        // the whole run, so "1-2" fails when from_chars stops early.
        bool integral = true;
        if (p < end && *p == '-')
            ++p;
        while (p < end) {
            const char c = *p;
            if (c >= '0' && c <= '9') {
                ++p;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                integral = false;
                ++p;
            } else {
                break;
            }
        }
        if (p == s)
            return false;
        // Integer text that overflows qint64, such as 9223372036854775808, falls through to the
        // double parse.
        if (integral) {
            qint64 i = 0;
            auto r = std::from_chars(s, p, i);
            if (r.ec == std::errc() && r.ptr == p) {
                v = Value(i);
                return true;
            }
        }
        double d = 0;
        auto r = std::from_chars(s, p, d);
        if (r.ec != std::errc() || r.ptr != p)
            return false;
        v = Value(d);
        return true;
    }

    // Objects and arrays inside a column (json columns): found by bracket depth
    // and handed to QJsonDocument.
    bool readNested(Value &v)
    {
        // Strings are skipped whole, so brackets inside them, as in {"a":"]"}, do not change the
        // depth. Depth 0 marks the closing bracket, and QJsonDocument then validates the slice,
        // including whether the bracket kinds match.
        const char *s = p;
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                const char *a, *b;
                bool esc;
                if (!rawString(a, b, esc))
                    return false;
                continue;
            }
            ++p;
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                if (--depth == 0)
                    break;
            }
        }
        if (depth != 0)
            return false;
        // fromRawData avoids a copy; the document is parsed while json is still alive.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(s, p - s));
        if (doc.isNull())
            return false;
        v = Value::fromJson(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
        return true;
    }

    bool readRow(QList<Row> &rows)
    {
        skipWs();
        if (!take('{'))
            return false;
        QList<Value> values;
        values.reserve(columnKeys.size());
        keys.clear();
        // A row starts out assuming it reuses the previous columns; the first row has none, so it
        // always builds its own.
        bool sameKeys = bool(columns);
        skipWs();
        if (!take('}')) {
            for (;;) {
                skipWs();
                const char *s, *e;
                bool escaped;
                // A key with escapes fails, because columnKeys compares raw bytes.
                if (!rawString(s, e, escaped) || escaped)
                    return false;
                const qsizetype i = values.size();
                const std::string_view key(s, e - s);
                // Key i must equal the previous row's key i, so {"b":1,"a":2} after {"a":1,"b":2}
                // breaks the match and gets new columns.
                if (sameKeys && (i >= qsizetype(columnKeys.size()) || columnKeys[i] != key))
                    sameKeys = false;
                keys.push_back(key);
                skipWs();
                if (!take(':'))
                    return false;
                skipWs();
                Value v;
                if (!readValue(v))
                    return false;
                values.append(std::move(v));
                skipWs();
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return false;
            }
        }
        // A row with fewer keys than the previous one passes the per-key test, and the size check
        // catches it.
        if (!sameKeys || values.size() != qsizetype(columnKeys.size())) {
            QStringList names;
            // Owned copies keep the keys for comparing later rows after the views in keys are
            // cleared.
            std::vector<std::string> owned;
            for (const std::string_view &k : keys) {
                names.append(QString::fromUtf8(k.data(), qsizetype(k.size())));
                owned.emplace_back(k);
            }
            if (names.size() != QSet<QString>(names.begin(), names.end()).size())
                return false;  // duplicate keys: let QJsonDocument decide
            columns = std::make_shared<RowColumns>(std::move(names));
            columnKeys = std::move(owned);
        }
        // Rows with identical keys share the same RowColumns pointer.
        rows.emplace_back(columns, std::move(values));
        return true;
    }
};

}  // namespace

Result<QList<Row>> decodeRows(const QByteArray &json)
{
    QList<Row> rows;
    // Fast path: the hand-written reader handles the usual flat answer.
    if (FlatReader(json).read(rows))
        return rows;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Parse errors and answers of the wrong shape both become decode errors.
    if (err.error != QJsonParseError::NoError)
        return Error::decode(QStringLiteral("Invalid JSON in answer: %1").arg(err.errorString()));
    if (!doc.isArray())
        return Error::decode(QStringLiteral("Expected a JSON array of rows"));
    // The fast reader may have appended rows before giving up, so they are dropped before the
    // second pass.
    rows.clear();
    const QJsonArray array = doc.array();
    rows.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return Error::decode(QStringLiteral("Expected a JSON array of rows"));
        rows.append(Row::fromObject(v.toObject()));
    }
    return rows;
}

}  // namespace supabase
