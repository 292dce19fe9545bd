#include "supabase/query.h"

#include "http.h"
#include "key_cuts.h"
#include "supabase/client.h"

#include <QJsonDocument>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace supabase {

QString filterValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A whole number given as one (qint64) is sent exactly: a double holds only
        // 53 bits, so the top of the 64-bit range would arrive rounded.
        const QVariant whole = value.toVariant();
        if (whole.typeId() == QMetaType::LongLong)
            return QString::number(whole.toLongLong());
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::abs(d) < 9.2e18)
            return QString::number(value.toInteger());
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QByteArray percentEncode(const QString &text)
{
    // Only the unreserved characters stay as they are. This matters for "+",
    // which the REST interface would otherwise read as a space, and for the
    // reserved ",.:()" of its grammar.
    return QUrl::toPercentEncoding(text);
}

QString inListItem(const QJsonValue &value)
{
    const QString text = filterValueText(value);
    static const QString reserved = QStringLiteral(",.:*()\"\\");
    bool quote = text.isEmpty();
    for (const QChar c : text)
        quote = quote || c.isSpace() || reserved.contains(c);
    if (!quote)
        return text;
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

Query::Query(const Client *client, QString table) : m_client(client), m_table(std::move(table)) {}

Query &Query::select(const QString &columns)
{
    m_columns = columns;
    return *this;
}

Query &Query::insert(const QJsonObject &row)
{
    m_method = Method::Post;
    m_body = row;
    return *this;
}

Query &Query::update(const QJsonObject &values)
{
    m_method = Method::Patch;
    m_body = values;
    return *this;
}

Query &Query::remove()
{
    m_method = Method::Delete;
    return *this;
}

Query &Query::filter(const QString &column, const QString &opAndValue)
{
    m_filters.append({column, opAndValue, {}, false});
    return *this;
}

Query &Query::in(const QString &column, const QJsonArray &values)
{
    Filter f{column, {}, {}, true};
    f.inItems.reserve(values.size());
    for (const QJsonValue &v : values)
        f.inItems.append(inListItem(v));
    m_filters.append(std::move(f));
    return *this;
}

QList<Query> Query::slices() const
{
    const qsizetype budget = m_client ? m_client->options().maxQueryBytes : 6000;
    // Room for the paging parameters added when the query pages: the limit,
    // and the key of the row a page continues after (see keyedPages).
    constexpr qsizetype kPagingRoom = 2200;
    const bool splittable = m_method == Method::Get && !m_limit && !m_offset;
    if (!splittable || encodedQuery().size() + kPagingRoom <= budget)
        return {*this};

    // Split the longest list; the others go whole into every slice.
    qsizetype longest = -1;
    qsizetype longestBytes = 0;
    QList<QByteArray> encodedItems;
    for (qsizetype i = 0; i < m_filters.size(); ++i) {
        if (!m_filters[i].isList)
            continue;
        qsizetype bytes = 0;
        for (const QString &item : m_filters[i].inItems)
            bytes += percentEncode(item).size() + 3;  // "%2C"
        if (bytes > longestBytes) {
            longest = i;
            longestBytes = bytes;
        }
    }
    if (longest < 0)
        return {*this};
    for (const QString &item : m_filters[longest].inItems)
        encodedItems.append(percentEncode(item));

    Query empty = *this;
    empty.m_filters[longest].inItems.clear();
    const qsizetype room = budget - kPagingRoom - empty.encodedQuery().size();

    QList<Query> out;
    Query slice = empty;
    qsizetype used = 0;
    const QStringList &items = m_filters[longest].inItems;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype cost = encodedItems[i].size() + 3;
        // A slice takes at least one item, even one that alone is too long.
        if (used > 0 && used + cost > room) {
            out.append(slice);
            slice = empty;
            used = 0;
        }
        slice.m_filters[longest].inItems.append(items[i]);
        used += cost;
    }
    out.append(slice);
    return out;
}

Query &Query::eq(const QString &column, const QJsonValue &value)
{
    return filter(column, QStringLiteral("eq.") + filterValueText(value));
}

Query &Query::neq(const QString &column, const QJsonValue &value)
{
    return filter(column, QStringLiteral("neq.") + filterValueText(value));
}

Query &Query::is(const QString &column, const QJsonValue &value)
{
    return filter(column, QStringLiteral("is.") + filterValueText(value));
}

Query &Query::order(const QString &column, bool ascending, bool nullsFirst)
{
    m_orders.append({column, ascending, nullsFirst});
    return *this;
}

Query &Query::limit(qint64 count)
{
    m_limit = count;
    return *this;
}

Query &Query::range(qint64 from, qint64 to)
{
    m_offset = from;
    m_limit = std::max<qint64>(0, to - from + 1);
    return *this;
}

Query &Query::stableBy(const QStringList &columns)
{
    m_stableBy = columns;
    return *this;
}

Query &Query::notNull(const QStringList &columns)
{
    m_notNull = columns;
    return *this;
}

Query &Query::cutsBy(const QString &function)
{
    m_cutsBy = function;
    return *this;
}

QByteArray Query::encodedQuery() const
{
    return encodedQuery(false, 0, 0);
}

QByteArray Query::encodedQuery(bool paging, qint64 pageOffset, qint64 pageLimit) const
{
    QList<QByteArray> parts;
    parts.append("select=" + percentEncode(m_columns));
    for (const Filter &f : m_filters) {
        const QString value = f.isList ? QStringLiteral("in.(") + f.inItems.join(u',') + u')' : f.opAndValue;
        parts.append(percentEncode(f.column) + '=' + percentEncode(value));
    }

    QList<QByteArray> orderItems;
    QStringList ordered;
    auto addOrder = [&](const QString &column, bool ascending, bool nullsFirst) {
        orderItems.append(percentEncode(column) + (ascending ? ".asc" : ".desc") +
                          (nullsFirst ? ".nullsfirst" : ".nullslast"));
        ordered.append(column);
    };
    for (const Order &o : m_orders)
        addOrder(o.column, o.ascending, o.nullsFirst);
    if (paging) {
        for (const QString &column : m_stableBy)
            if (!ordered.contains(column))
                addOrder(column, true, false);
    }
    if (!orderItems.isEmpty())
        parts.append("order=" + orderItems.join(','));

    if (paging) {
        parts.append("limit=" + QByteArray::number(pageLimit));
        if (pageOffset > 0)
            parts.append("offset=" + QByteArray::number(pageOffset));
    } else {
        if (m_limit)
            parts.append("limit=" + QByteArray::number(*m_limit));
        if (m_offset)
            parts.append("offset=" + QByteArray::number(*m_offset));
    }
    return parts.join('&');
}


namespace {

// The longest text of a page's key sent whole, in encoded bytes. A key names
// its text up to four times; a longer one goes as its first characters.
constexpr qsizetype kKeyTextBytes = 400;

struct KeyColumn
{
    QString column;
    bool ascending;
    bool nullsFirst;
    bool notNull;
};

// A value inside a logic tree: texts always in double quotes (the tree's
// grammar reserves , ( ) and a leading " or {), with \ and " escaped.
QString treeValue(const Value &v)
{
    if (!v.isString())
        return filterValueText(v.toJsonValue());
    QString text = v.toString();
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

QString treeText(const QString &text)
{
    return treeValue(Value(text));
}

qsizetype encodedLength(uint c)
{
    if (c < 0x80) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        return unreserved ? 1 : 3;
    }
    return 3 * (c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);
}

bool fitsAKey(const QString &text)
{
    qsizetype bytes = 0;
    for (const uint c : text.toUcs4())
        if ((bytes += encodedLength(c)) > kKeyTextBytes)
            return false;
    return true;
}

// The first characters of text that fit a key (never half a surrogate pair).
QString keyPrefix(const QString &text)
{
    QList<uint> kept;
    qsizetype bytes = 0;
    for (const uint c : text.toUcs4()) {
        if ((bytes += encodedLength(c)) > kKeyTextBytes)
            break;
        kept.append(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// The first text after every text that starts with prefix, in code point
// order; none when there is no such text.
std::optional<QString> afterPrefix(const QString &prefix)
{
    QList<uint> cps = prefix.toUcs4();
    while (!cps.isEmpty()) {
        uint last = cps.takeLast();
        if (last < 0x10FFFF) {
            ++last;
            if (last == 0xD800)
                last = 0xE000;  // past the surrogates
            cps.append(last);
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()), cps.size());
        }
    }
    return std::nullopt;
}

bool sameValue(const Value &a, const Value &b)
{
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.toString() == b.toString();
    if (a.isInteger() && b.isInteger())
        return a.toInteger() == b.toInteger();
    return a.toJsonValue() == b.toJsonValue();
}

// The last columns tell rows apart soonest (the stable ones, an id).
bool sameKey(const Row &a, const Row &b, const QList<KeyColumn> &key)
{
    for (auto k = key.crbegin(); k != key.crend(); ++k)
        if (!sameValue(a.value(k->column), b.value(k->column)))
            return false;
    return true;
}

qsizetype indexOfKey(const QList<Row> &rows, const Row &row, const QList<KeyColumn> &key)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (sameKey(rows[i], row, key))
            return i;
    return -1;
}

QString allOf(const QStringList &conditions)
{
    if (conditions.size() == 1)
        return conditions.first();
    return QStringLiteral("and(") + conditions.join(u',') + u')';
}

QString equalTo(const KeyColumn &k, const Value &v)
{
    if (v.isNull())
        return k.column + QStringLiteral(".is.null");
    return k.column + QStringLiteral(".eq.") + treeValue(v);
}

// Rows whose column comes after v in the column's order; empty when none can.
QString after(const KeyColumn &k, const Value &v)
{
    if (v.isNull())
        return k.nullsFirst && !k.notNull ? k.column + QStringLiteral(".not.is.null") : QString();
    const QString past = k.column + (k.ascending ? QStringLiteral(".gt.") : QStringLiteral(".lt.")) + treeValue(v);
    if (k.notNull || k.nullsFirst)
        return past;
    return QStringLiteral("or(") + past + u',' + k.column + QStringLiteral(".is.null)");
}

// Rows whose column is at or after the texts starting with prefix, in the
// column's order; empty when that is every row.
QString fromPrefix(const KeyColumn &k, const QString &prefix)
{
    QString from;
    if (k.ascending) {
        from = k.column + QStringLiteral(".gte.") + treeText(prefix);
    } else if (const auto end = afterPrefix(prefix)) {
        from = k.column + QStringLiteral(".lt.") + treeText(*end);
    }
    if (from.isEmpty() || k.notNull || k.nullsFirst)
        return from;
    return QStringLiteral("or(") + from + u',' + k.column + QStringLiteral(".is.null)");
}

}  // namespace

// Runs queries; a friend of Query so that the coroutines can take the query by
// value (a coroutine must not refer to a builder that may be a temporary).
struct QueryRunner
{
    enum class Shape { Rows, SingleObject };

    static QByteArray verb(Query::Method m)
    {
        switch (m) {
        case Query::Method::Get: return "GET";
        case Query::Method::Post: return "POST";
        case Query::Method::Patch: return "PATCH";
        case Query::Method::Delete: return "DELETE";
        }
        return "GET";
    }

    struct Page
    {
        QList<Row> rows;
        qint64 total = -1;  // from Content-Range ".../total"; -1 when not given
    };

    static QCoro::Task<Result<http::Response>> send(Query q, QByteArray encodedQuery, Shape shape, bool count)
    {
        const Client *client = q.m_client;
        QString bearer = co_await client->auth()->bearerToken();
        http::Response r = co_await sendOnce(q, encodedQuery, shape, count, bearer);
        // A token the server does not accept is renewed once and the request
        // repeated; a session it cannot renew ends signed out.
        // (GCC 12 cannot compile co_await inside a condition.)
        bool retry = false;
        if (r.isRejectedJwt() && bearer != client->publicKey())
            retry = co_await client->auth()->renewRejectedToken(bearer);
        if (retry) {
            bearer = co_await client->auth()->bearerToken();
            r = co_await sendOnce(q, encodedQuery, shape, count, bearer);
        }
        if (!r.isSuccess())
            co_return http::databaseError(r);
        co_return r;
    }

    static QCoro::Task<http::Response> sendOnce(const Query &q, const QByteArray &encodedQuery, Shape shape,
                                                bool count, const QString &bearer)
    {
        const Client *client = q.m_client;
        QNetworkRequest req = client->makeRequest(
            client->serviceUrl(QStringLiteral("/rest/v1/") + q.m_table, encodedQuery), bearer);
        const QByteArray schema = client->options().schema.toUtf8();
        QByteArray body;
        if (q.m_method == Query::Method::Get) {
            req.setRawHeader("Accept-Profile", schema);
            if (count)
                req.setRawHeader("Prefer", "count=exact");
        } else {
            req.setRawHeader("Content-Profile", schema);
            req.setRawHeader("Prefer", "return=representation");
            if (q.m_method != Query::Method::Delete) {
                req.setRawHeader("Content-Type", "application/json");
                body = QJsonDocument(q.m_body).toJson(QJsonDocument::Compact);
            }
        }
        req.setRawHeader("Accept", shape == Shape::SingleObject && q.m_method == Query::Method::Get
                                       ? "application/vnd.pgrst.object+json"
                                       : "application/json");
        co_return co_await http::send(client->network(), req, verb(q.m_method), body);
    }

    static QCoro::Task<Result<Page>> page(Query q, QByteArray encodedQuery, bool count)
    {
        auto r = co_await send(q, std::move(encodedQuery), Shape::Rows, count);
        if (!r)
            co_return r.error();
        Page p;
        const QByteArray range = r->contentRange;
        const qsizetype slash = range.indexOf('/');
        bool ok = false;
        if (slash >= 0) {
            const qint64 total = range.mid(slash + 1).toLongLong(&ok);
            if (ok)
                p.total = total;
        }
        if (r->body.trimmed().isEmpty())
            co_return p;
        auto rows = decodeRows(r->body);
        if (!rows)
            co_return rows.error();
        p.rows = std::move(*rows);
        co_return p;
    }


    // The order a keyed read pages in: the caller's order and the stable
    // columns. Empty when the query has no order, or when its rows would not
    // carry every order column (a select list without one of them).
    static QList<KeyColumn> keyOrder(const Query &q)
    {
        QList<KeyColumn> key;
        QStringList named;
        auto add = [&](const QString &column, bool ascending, bool nullsFirst) {
            if (named.contains(column))
                return;
            named.append(column);
            // Where nulls go is moot for a column without them: they go where
            // an index keeps them (last ascending, first descending), so that
            // an index serves the order in either direction.
            const bool notNull = q.m_notNull.contains(column);
            key.append({column, ascending, notNull ? !ascending : nullsFirst, notNull});
        };
        for (const Query::Order &o : q.m_orders)
            add(o.column, o.ascending, o.nullsFirst);
        for (const QString &column : q.m_stableBy)
            add(column, true, false);
        const QString columns = q.m_columns.trimmed();
        if (columns != QStringLiteral("*")) {
            QStringList selected;
            for (const QString &item : columns.split(u','))
                selected.append(item.trimmed());
            for (const QString &column : named)
                if (!selected.contains(column))
                    return {};
        }
        return key;
    }

    static QList<KeyColumn> reversed(QList<KeyColumn> key)
    {
        for (KeyColumn &k : key) {
            k.ascending = !k.ascending;
            k.nullsFirst = !k.nullsFirst;
        }
        return key;
    }

    // The request for the page after the last of rows (the chain read so far)
    // in the order key; no value when no row can follow it.
    static std::optional<QByteArray> keyedPage(const Query &q, const QList<KeyColumn> &key, const QList<Row> &rows,
                                               qint64 limit)
    {
        Query p = q;
        p.m_orders.clear();
        p.m_stableBy.clear();
        for (const KeyColumn &k : key)
            p.m_orders.append({k.column, k.ascending, k.nullsFirst});
        if (rows.isEmpty())
            return p.encodedQuery(true, 0, limit);

        const Row &last = rows.last();
        QStringList alternatives;
        QStringList equal;
        qint64 offset = 0;
        std::optional<Query::Filter> bound;
        for (qsizetype i = 0; i < key.size(); ++i) {
            const KeyColumn &k = key[i];
            const Value &v = last.value(k.column);
            if (v.isString() && !fitsAKey(v.toString())) {
                // From the key's first characters on; the rows read already
                // that share them and the earlier columns are passed by offset.
                const QString prefix = keyPrefix(v.toString());
                const QString from = fromPrefix(k, prefix);
                QStringList conditions = equal;
                if (!from.isEmpty())
                    conditions.append(from);
                alternatives.append(conditions.isEmpty() ? k.column + QStringLiteral(".not.is.null")
                                                         : allOf(conditions));
                if (conditions.isEmpty())
                    alternatives.last() = QStringLiteral("or(") + alternatives.last() + u',' + k.column +
                                          QStringLiteral(".is.null)");
                for (qsizetype j = rows.size() - 1; j >= 0; --j) {
                    bool same = rows[j].value(k.column).toString().startsWith(prefix);
                    for (qsizetype e = 0; same && e < i; ++e)
                        same = sameValue(rows[j].value(key[e].column), last.value(key[e].column));
                    if (!same)
                        break;
                    ++offset;
                }
                if (i == 0 && (k.notNull || k.nullsFirst)) {
                    if (k.ascending)
                        bound = Query::Filter{k.column, QStringLiteral("gte.") + prefix, {}, false};
                    else if (const auto end = afterPrefix(prefix))
                        bound = Query::Filter{k.column, QStringLiteral("lt.") + *end, {}, false};
                }
                break;
            }
            const QString next = after(k, v);
            if (!next.isEmpty()) {
                QStringList conditions = equal;
                conditions.append(next);
                alternatives.append(allOf(conditions));
            }
            equal.append(equalTo(k, v));
            if (i == 0 && !v.isNull() && (k.notNull || k.nullsFirst))
                bound = Query::Filter{k.column,
                                      (k.ascending ? QStringLiteral("gte.") : QStringLiteral("lte.")) +
                                          filterValueText(v.toJsonValue()),
                                      {}, false};
        }
        if (alternatives.isEmpty())
            return std::nullopt;
        // The bound repeats the first column's condition as a plain filter, the
        // form an index range is made of.
        if (bound)
            p.filter(bound->column, bound->opAndValue);
        p.filter(QStringLiteral("or"), u'(' + alternatives.join(u',') + u')');
        return p.encodedQuery(true, offset, limit);
    }

    static QCoro::Task<Result<Page>> keyedRequest(Query q, std::optional<QByteArray> encoded)
    {
        if (!encoded)
            co_return Page{};
        co_return co_await page(q, std::move(*encoded), false);
    }

    // Two chains of keyed pages, one from each end of the order, each page
    // asked for after the last row its chain holds; they run until one chain
    // finds a row the other holds (then the two fit together there) or one
    // reaches the end on its own (a page shorter than the longest so far).
    // When the query names the server's cut function and the order's first
    // column holds no null, the cuts are asked for beside the first two pages,
    // and what lies between the two pages is read in parts (see inParts).
    static QCoro::Task<Result<QList<Row>>> keyedPages(Query q, QList<KeyColumn> key)
    {
        std::optional<QCoro::Task<Result<QList<Value>>>> cutting;
        if (!q.m_cutsBy.isEmpty() && key.first().notNull)
            cutting.emplace(key_cuts::fetch(q.m_client, q.m_cutsBy, key.first().column, key_cuts::kParts,
                                            key_cuts::kLeastRows));
        auto rows = twoChains(q, key, std::move(cutting));
        co_return co_await std::move(rows);
    }

    static QCoro::Task<Result<QList<Row>>> twoChains(Query q, QList<KeyColumn> key,
                                                     std::optional<QCoro::Task<Result<QList<Value>>>> cutting)
    {
        const qint64 pageSize = std::max(1, q.m_client->options().pageSize);
        const QList<KeyColumn> back = reversed(key);
        QList<Row> front;  // in the order
        QList<Row> rear;   // from the end, in the reversed order
        qsizetype longest = 0;
        auto fromEnd = [](const QList<Row> &rows, qsizetype count) {
            QList<Row> out;
            out.reserve(count);
            for (qsizetype i = count - 1; i >= 0; --i)
                out.append(rows[i]);
            return out;
        };
        for (;;) {
            auto forward = keyedRequest(q, keyedPage(q, key, front, pageSize));
            auto backward = keyedRequest(q, keyedPage(q, back, rear, pageSize));
            auto f = co_await forward;
            auto b = co_await backward;
            // The cuts are awaited whether or not they are needed: a read ends
            // only when nothing it started still runs.
            std::optional<Result<QList<Value>>> cuts;
            if (cutting) {
                cuts.emplace(co_await std::move(*cutting));
                cutting.reset();
            }
            if (!f)
                co_return f.error();
            if (!b)
                co_return b.error();
            QList<Row> &fr = f->rows;
            QList<Row> &br = b->rows;
            longest = std::max({longest, fr.size(), br.size()});
            const qsizetype frontBefore = front.size();
            const qsizetype rearBefore = rear.size();
            // A page of one chain that reaches a row of the other: the first
            // such row is where they meet.
            for (const qsizetype rearEnd : {rearBefore + br.size(), rearBefore}) {
                if (rearEnd == 0)
                    continue;
                const Row &meet = rearEnd > rearBefore ? br.last() : rear.last();
                const qsizetype at = indexOfKey(fr, meet, key);
                if (at < 0)
                    continue;
                rear.append(br);
                QList<Row> all = std::move(front);
                all.append(fr.mid(0, at));
                all.append(fromEnd(rear, rearEnd));
                co_return all;
            }
            for (const qsizetype frontEnd : {frontBefore + fr.size(), frontBefore}) {
                if (frontEnd == 0)
                    continue;
                const Row &meet = frontEnd > frontBefore ? fr.last() : front.last();
                const qsizetype at = indexOfKey(br, meet, key);
                if (at < 0)
                    continue;
                front.append(fr);
                rear.append(br.mid(0, at));
                QList<Row> all = front.mid(0, frontEnd);
                all.append(fromEnd(rear, rear.size()));
                co_return all;
            }
            const qsizetype frontGot = fr.size();
            const qsizetype rearGot = br.size();
            front.append(std::move(fr));
            rear.append(std::move(br));
            if (frontGot == 0 || frontGot < longest)
                co_return front;  // the front chain reached the end
            if (rearGot == 0 || rearGot < longest)
                co_return fromEnd(rear, rear.size());
            if (cuts) {
                if (!*cuts)
                    co_return cuts->error();
                if (!(*cuts)->isEmpty()) {
                    const QList<Value> inOrder = key_cuts::inReadOrder(**cuts, key.first().ascending);
                    if (auto parts = inParts(q, key, back, front, rear, inOrder, pageSize, longest))
                        co_return co_await std::move(*parts);
                }
            }
        }
    }

    // One chain of keyed pages in the order key, continuing after the rows it
    // holds, until a page shorter than the longest any chain of the read got
    // (the server may cap an answer below pageSize) or an empty one ends it.
    // longest is shared by the chains of one read, so that a short part ends
    // with its first page once another part showed the server's page.
    static QCoro::Task<Result<QList<Row>>> chain(Query q, QList<KeyColumn> key, QList<Row> rows, qint64 pageSize,
                                                 std::shared_ptr<qsizetype> longest)
    {
        for (;;) {
            auto p = co_await keyedRequest(q, keyedPage(q, key, rows, pageSize));
            if (!p)
                co_return p.error();
            const qsizetype got = p->rows.size();
            *longest = std::max(*longest, got);
            rows.append(std::move(p->rows));
            if (got == 0 || got < *longest)
                co_return rows;
        }
    }

    // The condition "after row in the order key" as a logic tree, built from
    // the row's own values; none when a text of them is too long to send or
    // no row can follow.
    static std::optional<QString> afterRow(const QList<KeyColumn> &key, const Row &row)
    {
        QStringList alternatives;
        QStringList equal;
        for (const KeyColumn &k : key) {
            const Value &v = row.value(k.column);
            if (v.isString() && !fitsAKey(v.toString()))
                return std::nullopt;
            if (const QString next = after(k, v); !next.isEmpty()) {
                QStringList conditions = equal;
                conditions.append(next);
                alternatives.append(allOf(conditions));
            }
            equal.append(equalTo(k, v));
        }
        if (alternatives.isEmpty())
            return std::nullopt;
        if (alternatives.size() == 1)
            return alternatives.first();
        return QStringLiteral("or(") + alternatives.join(u',') + u')';
    }

    // The longest the two conditions of a part (after the front chain's last
    // row, before the rear chain's) may be on the wire together: beside the
    // key of the part's own pages they must stay within an address.
    static constexpr qsizetype kBetweenBytes = 2000;

    // The rows between the front chain's and the rear chain's first pages in
    // parts cut at the server's cuts (see key_cuts.h), each read by a chain of
    // its own, all at once: the front chain goes on up to the first cut, a
    // chain reads from each cut up to the next, and the rear chain goes on
    // back to the last cut. Every part also keeps to the rows after the front
    // chain's last row and before the rear chain's, a condition the server
    // checks, so that the parts share no row with the first pages nor with
    // each other wherever the cuts fall, and they fit together in turn. No
    // value when the two rows' keys are too long to send: then the two chains
    // simply go on.
    static std::optional<QCoro::Task<Result<QList<Row>>>>
    inParts(const Query &q, const QList<KeyColumn> &key, const QList<KeyColumn> &back, QList<Row> front,
            QList<Row> rear, const QList<Value> &cuts, qint64 pageSize, qsizetype longest)
    {
        const std::optional<QString> afterFront = afterRow(key, front.last());
        const std::optional<QString> beforeRear = afterRow(back, rear.last());
        if (!afterFront || !beforeRear)
            return std::nullopt;
        const QString between = u'(' + *afterFront + u',' + *beforeRear + u')';
        if (percentEncode(between).size() > kBetweenBytes)
            return std::nullopt;
        auto part = [q, between, first = key.first()](const Value *from, const Value *before) {
            Query bounded = q;
            if (from)
                bounded.filter(first.column, (first.ascending ? QStringLiteral("gte.") : QStringLiteral("lte.")) +
                                                 filterValueText(from->toJsonValue()));
            if (before)
                bounded.filter(first.column, (first.ascending ? QStringLiteral("lt.") : QStringLiteral("gt.")) +
                                                 filterValueText(before->toJsonValue()));
            bounded.filter(QStringLiteral("and"), between);
            return bounded;
        };
        return joinParts(part, key, back, std::move(front), std::move(rear), cuts, pageSize, longest);
    }

    template <typename Part>
    static QCoro::Task<Result<QList<Row>>> joinParts(Part part, QList<KeyColumn> key, QList<KeyColumn> back,
                                                     QList<Row> front, QList<Row> rear, QList<Value> cuts,
                                                     qint64 pageSize, qsizetype longest)
    {
        auto shared = std::make_shared<qsizetype>(longest);
        std::vector<QCoro::Task<Result<QList<Row>>>> chains;
        chains.reserve(cuts.size() + 1);
        chains.push_back(chain(part(nullptr, &cuts.first()), key, std::move(front), pageSize, shared));
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i)
            chains.push_back(chain(part(&cuts[i], &cuts[i + 1]), key, {}, pageSize, shared));
        chains.push_back(chain(part(&cuts.last(), nullptr), back, std::move(rear), pageSize, shared));
        QList<Row> all;
        std::optional<Error> failure;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            auto rows = co_await chains[i];
            if (!rows) {
                if (!failure)
                    failure = rows.error();
                continue;
            }
            if (i + 1 < chains.size()) {
                all.append(std::move(*rows));
            } else {
                for (auto it = rows->crbegin(); it != rows->crend(); ++it)
                    all.append(*it);
            }
        }
        if (failure)
            co_return *failure;
        co_return all;
    }

    // Slices of one query under way at once. Bounded so that a list of any
    // length never queues its requests behind each other in the client, where
    // a waiting request's transfer time-out would run out before it is sent.
    static constexpr std::size_t kSlicesAtOnce = 4;

    // A query too long for one address goes as slices, a few at once; the
    // first failure fails the read, and no further slice is sent.
    static QCoro::Task<Result<QList<Row>>> executeRows(Query q)
    {
        const QList<Query> parts = q.slices();
        if (parts.size() == 1) {
            auto whole = executeWhole(parts.first());
            co_return co_await std::move(whole);
        }
        QList<Row> all;
        for (qsizetype first = 0; first < parts.size(); first += qsizetype(kSlicesAtOnce)) {
            const qsizetype end = std::min(parts.size(), first + qsizetype(kSlicesAtOnce));
            std::vector<QCoro::Task<Result<QList<Row>>>> tasks;
            tasks.reserve(std::size_t(end - first));
            for (qsizetype i = first; i < end; ++i)
                tasks.push_back(executeWhole(parts[i]));
            std::optional<Error> failure;
            for (auto &task : tasks) {
                auto rows = co_await task;
                if (!rows) {
                    if (!failure)
                        failure = rows.error();
                    continue;
                }
                all.append(std::move(*rows));
            }
            if (failure)
                co_return *failure;
        }
        co_return all;
    }

    // How often a paged read is repeated when its rows changed while it ran.
    static constexpr int kRereads = 2;

    static QCoro::Task<Result<QList<Row>>> executeWhole(Query q)
    {
        const bool pages = q.m_method == Query::Method::Get && !q.m_limit && !q.m_offset;
        if (!pages) {
            auto one = co_await page(q, q.encodedQuery(false, 0, 0), false);
            if (!one)
                co_return one.error();
            co_return std::move(one->rows);
        }

        if (const QList<KeyColumn> key = keyOrder(q); !key.isEmpty()) {
            auto keyed = keyedPages(q, key);
            co_return co_await std::move(keyed);
        }
        const qint64 pageSize = std::max(1, q.m_client->options().pageSize);
        for (int attempt = 0;; ++attempt) {
            auto first = co_await page(q, q.encodedQuery(true, 0, pageSize), true);
            if (!first)
                co_return first.error();
            QList<Row> all = std::move(first->rows);
            const qint64 step = all.size();  // the server may cap below pageSize
            if (step == 0 || (first->total >= 0 && step >= first->total))
                co_return all;
            if (first->total < 0) {
                auto rest = co_await pagesInTurn(q, step);
                if (!rest)
                    co_return rest.error();
                all.append(std::move(*rest));
                co_return all;
            }
            auto rest = co_await pagesAtOnce(q, step, first->total);
            if (!rest)
                co_return rest.error();
            if (rest->has_value()) {
                all.append(std::move(**rest));
                co_return all;
            }
            if (attempt == kRereads)
                co_return Error::decode(QStringLiteral("the rows changed while they were read"));
        }
    }

    // The pages after the first when the total is known, asked for at once.
    // The farthest page goes first: a page far into the order costs the server
    // more than an early one (it skips every row before it), and started first
    // it no longer holds up the end. The nearest, the cheapest, asks for the
    // total again.
    // Rows that changed since the first answer show as a page of another
    // length or another total; the answer is then no value, and the caller
    // reads everything again.
    static QCoro::Task<Result<std::optional<QList<Row>>>> pagesAtOnce(Query q, qint64 step, qint64 total)
    {
        std::vector<qint64> offsets;
        for (qint64 offset = step; offset < total; offset += step)
            offsets.push_back(offset);
        std::vector<QCoro::Task<Result<Page>>> tasks;
        tasks.reserve(offsets.size());
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            tasks.push_back(page(q, q.encodedQuery(true, *it, step), *it == step));
        std::vector<Page> got(offsets.size());
        std::optional<Error> failure;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            auto p = co_await tasks[i];
            if (!p) {
                if (!failure)
                    failure = p.error();
                continue;
            }
            got[offsets.size() - 1 - i] = std::move(*p);
        }
        if (failure)
            co_return *failure;
        if (got.front().total >= 0 && got.front().total != total)
            co_return std::optional<QList<Row>>();
        QList<Row> rows;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].rows.size() != std::min(step, total - offsets[i]))
                co_return std::optional<QList<Row>>();
            rows.append(std::move(got[i].rows));
        }
        co_return std::optional<QList<Row>>(std::move(rows));
    }

    // No total: one page after the other until one is shorter than the first.
    // A first page below pageSize may be the server's cap rather than the end,
    // so it is always followed by one more request.
    static QCoro::Task<Result<QList<Row>>> pagesInTurn(Query q, qint64 step)
    {
        QList<Row> rows;
        for (qint64 offset = step;;) {
            auto p = co_await page(q, q.encodedQuery(true, offset, step), false);
            if (!p)
                co_return p.error();
            const qint64 n = p->rows.size();
            rows.append(std::move(p->rows));
            if (n < step)
                break;
            offset += n;
        }
        co_return rows;
    }

    static QCoro::Task<Result<QJsonArray>> execute(Query q)
    {
        auto rows = co_await executeRows(std::move(q));
        if (!rows)
            co_return rows.error();
        QJsonArray array;
        for (const Row &row : std::as_const(*rows))
            array.append(row.toObject());
        co_return array;
    }

    static Error notSingle(qint64 rows)
    {
        Error e;
        e.kind = ErrorKind::Database;
        e.status = 406;
        e.code = QStringLiteral("PGRST116");
        e.message = QStringLiteral("Cannot coerce the result to a single JSON object");
        e.details = QStringLiteral("The result contains %1 rows").arg(rows);
        return e;
    }

    static QCoro::Task<Result<QJsonObject>> single(Query q)
    {
        auto r = co_await send(q, q.encodedQuery(false, 0, 0), Shape::SingleObject, false);
        if (!r)
            co_return r.error();
        auto doc = http::parseJson(r->body);
        if (!doc)
            co_return doc.error();
        if (doc->isObject())
            co_return doc->object();
        const QJsonArray rows = doc->array();
        if (rows.size() != 1 || !rows.first().isObject())
            co_return notSingle(rows.size());
        co_return rows.first().toObject();
    }
};

QCoro::Task<Result<QList<Row>>> Query::executeRows() const
{
    return QueryRunner::executeRows(*this);
}

QCoro::Task<Result<QJsonArray>> Query::execute() const
{
    return QueryRunner::execute(*this);
}

QCoro::Task<Result<QJsonObject>> Query::single() const
{
    return QueryRunner::single(*this);
}

}  // namespace supabase
