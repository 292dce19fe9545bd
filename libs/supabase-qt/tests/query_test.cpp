// The database query builder: what it puts on the wire, and what comes back
// from the real local backend.

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

#include <limits>

using namespace testsupport;
using supabase::Client;
using supabase::Query;

// Query builder tests. Each test gets a fresh client and recording network from init() and
// cleanup(). When a database URL is set, all tests share one private table and two cut functions
// made in initTestCase. Rows are tagged with a random email value, so each test filters to its own
// rows among everyone else's in the shared table.
class QueryTest : public QObject
{
    Q_OBJECT

    QString m_table;
    // Filled once in initTestCase; url and anonKey are empty when no backend is configured.
    Backend m_backend;
    std::unique_ptr<RecordingNetwork> m_network;
    std::unique_ptr<Client> m_client;

    // An empty name means initTestCase returned early, so backend tests skip.
    bool haveTable() const { return !m_table.isEmpty(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = Backend::fromEnvironment();
        // No table without a database URL; m_table stays empty and haveTable() turns false.
        if (!m_backend.ok() || m_backend.databaseUrl.isEmpty())
            return;
        // A table of our own, so the wire behaviour is tested apart from the app's schema.
        m_table = QStringLiteral("qtclient_probe_") + randomSuffix();
        bool ok = false;
        runSql(m_backend.databaseUrl,
               QStringLiteral("create table public.%1 (id bigserial primary key, email text, n integer, "
                              "flag boolean, note text);"
                              "grant all on public.%1 to anon, authenticated;"
                              "grant usage on sequence public.%1_id_seq to anon, authenticated;")
                   .arg(m_table),
               &ok);
        QVERIFY(ok);
        // The server's cuts of the table's order, as the contact list's
        // function hands them out: values at evenly spaced ranks (of all the
        // table's rows: other tests' rows only shift them; texts by their
        // first 16 characters, as other tests' long texts would not fit an
        // address).
        // "%1_bad_cuts" answers what no cut function may.
        runSql(m_backend.databaseUrl,
               QStringLiteral(
                   "create function public.%1_cuts(p_column text, p_parts integer, p_least integer) returns jsonb "
                   "language plpgsql stable as $f$ begin "
                   "if p_column = 'n' then return (select coalesce(jsonb_agg(k order by k), '[]') from (select distinct k from "
                   "(select n k, row_number() over (order by n) r, count(*) over () t from public.%1 where n is not null) s "
                   "where r > 1 and (r - 1) % greatest(p_least, ceil(t::numeric / p_parts)::bigint) = 0) d); end if; "
                   "return (select coalesce(jsonb_agg(k order by k), '[]') from (select distinct k from "
                   "(select left(note, 16) k, row_number() over (order by left(note, 16)) r, count(*) over () t from public.%1 where note is not null) s "
                   "where r > 1 and (r - 1) % greatest(p_least, ceil(t::numeric / p_parts)::bigint) = 0) d); end $f$;"
                   "create function public.%1_bad_cuts(p_column text, p_parts integer, p_least integer) returns jsonb "
                   "language sql stable as $f$ select case p_column when 'n' then '[3, null]'::jsonb else '{\"a\": 1}'::jsonb end $f$;"
                   "grant execute on function public.%1_cuts(text, integer, integer) to anon, authenticated;"
                   "grant execute on function public.%1_bad_cuts(text, integer, integer) to anon, authenticated;"
                   "notify pgrst, 'reload schema';")
                   .arg(m_table),
               &ok);
        // The step between cuts is greatest(p_least, ceil(t / p_parts)), and a row at rank r is a
        // cut when r > 1 and (r - 1) is a multiple of the step. For example, 6100 rows with 12
        // parts and least 750 give a step of max(750, 509) = 750, so cuts fall at ranks 751, 1501,
        // … 6001, at most eight distinct values.
        QVERIFY(ok);
    }

    void cleanupTestCase()
    {
        // Only when initTestCase made the table; otherwise there is nothing to drop.
        if (haveTable())
            runSql(m_backend.databaseUrl, QStringLiteral("drop function if exists public.%1_cuts;"
                                                         "drop function if exists public.%1_bad_cuts;"
                                                         "drop table if exists public.%1")
                                              .arg(m_table));
    }

    void init()
    {
        m_network = std::make_unique<RecordingNetwork>();
        supabase::ClientOptions options;
        options.autoRefreshToken = false;
        // Tests that only encode queries still need a client, even without a backend.
        m_client = std::make_unique<Client>(QUrl(m_backend.url.isEmpty() ? QStringLiteral("http://127.0.0.1:1")
                                                                         : m_backend.url),
                                            m_backend.anonKey, m_network.get(), options);
    }

    void cleanup()
    {
        // The client goes before the network it holds a raw pointer to.
        m_client.reset();
        m_network.reset();
    }

    // ---- encoding, no backend needed ----

    void encoding_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        // A null network: encodedQuery only builds text, so nothing is sent.
        Client c(QUrl(QStringLiteral("http://127.0.0.1:54321")), QStringLiteral("k"), nullptr);
        // '+' and '@' are encoded, so a server that decodes '+' as a space still sees the plus;
        // plusSignReachesServer checks this on the backend.
        QTest::newRow("plus and at") << c.from(QStringLiteral("t")).eq(QStringLiteral("email"), QStringLiteral("a+b@x.test")).encodedQuery()
                                     << QByteArray("select=%2A&email=eq.a%2Bb%40x.test");
        // Comma and parentheses are list syntax in filter values, so they are encoded as well.
        QTest::newRow("space, comma, parens") << c.from(QStringLiteral("t")).eq(QStringLiteral("name"), QStringLiteral("a b,(c)")).encodedQuery()
                                              << QByteArray("select=%2A&name=eq.a%20b%2C%28c%29");
        QTest::newRow("number and bool") << c.from(QStringLiteral("t")).eq(QStringLiteral("id"), 7).neq(QStringLiteral("flag"), true).encodedQuery()
                                         << QByteArray("select=%2A&id=eq.7&flag=neq.true");
        // The full qint64 range goes as exact decimal text, with no rounding through double.
        QTest::newRow("largest 64-bit number") << c.from(QStringLiteral("t")).eq(QStringLiteral("cid"), std::numeric_limits<qint64>::max()).encodedQuery()
                                               << QByteArray("select=%2A&cid=eq.9223372036854775807");
        QTest::newRow("smallest 64-bit number") << c.from(QStringLiteral("t")).eq(QStringLiteral("cid"), std::numeric_limits<qint64>::min()).encodedQuery()
                                                << QByteArray("select=%2A&cid=eq.-9223372036854775808");
        QTest::newRow("fraction") << c.from(QStringLiteral("t")).eq(QStringLiteral("x"), 0.5).encodedQuery()
                                  << QByteArray("select=%2A&x=eq.0.5");
        QTest::newRow("is null / is true") << c.from(QStringLiteral("t")).is(QStringLiteral("a"), QJsonValue::Null).is(QStringLiteral("b"), true).encodedQuery()
                                           << QByteArray("select=%2A&a=is.null&b=is.true");
        // order() defaults to ascending, nulls last; order(col, false, true) means descending,
        // nulls first. Several orders join with commas.
        QTest::newRow("explicit null order") << c.from(QStringLiteral("t")).order(QStringLiteral("alias")).order(QStringLiteral("id"), false, true).encodedQuery()
                                             << QByteArray("select=%2A&order=alias.asc.nullslast,id.desc.nullsfirst");
        QTest::newRow("limit") << c.from(QStringLiteral("t")).limit(5).encodedQuery() << QByteArray("select=%2A&limit=5");
        // range is inclusive on both ends: range(10, 19) is ten rows starting at offset 10.
        QTest::newRow("range") << c.from(QStringLiteral("t")).range(10, 19).encodedQuery() << QByteArray("select=%2A&limit=10&offset=10");
        QTest::newRow("in list") << c.from(QStringLiteral("t")).in(QStringLiteral("n"), QJsonArray{1, 22, 333}).encodedQuery()
                                 << QByteArray("select=%2A&n=in.%281%2C22%2C333%29");
        // Items holding a comma or a quote are wrapped in double quotes, with the inner quote
        // escaped by a backslash. The empty string becomes "", and x stays bare.
        QTest::newRow("in list quotes reserved items")
            << c.from(QStringLiteral("t")).in(QStringLiteral("s"), QJsonArray{QStringLiteral("a,b"), QStringLiteral("q\"t"), QString(), QStringLiteral("x")}).encodedQuery()
            << QByteArray("select=%2A&s=in.%28%22a%2Cb%22%2C%22q%5C%22t%22%2C%22%22%2Cx%29");
        // An empty list still sends in.(), which the backend test shows matches no row.
        QTest::newRow("empty in list") << c.from(QStringLiteral("t")).in(QStringLiteral("n"), QJsonArray{}).encodedQuery()
                                       << QByteArray("select=%2A&n=in.%28%29");
        // Non-ASCII text goes as its UTF-8 bytes, each one percent-encoded.
        QTest::newRow("unicode") << c.from(QStringLiteral("t")).eq(QStringLiteral("name"), QStringLiteral("Zażółć")).encodedQuery()
                                 << QByteArray("select=%2A&name=eq.Za%C5%BC%C3%B3%C5%82%C4%87");
    }
    void encoding()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded, expected);
    }

    void sessionKey_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::newRow("hosted") << QStringLiteral("https://abc.supabase.co") << QStringLiteral("sb-abc-auth-token");
        QTest::newRow("ip") << QStringLiteral("http://127.0.0.1:54321") << QStringLiteral("sb-127-auth-token");
        QTest::newRow("localhost") << QStringLiteral("http://localhost:54321") << QStringLiteral("sb-localhost-auth-token");
    }
    void sessionKey()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QCOMPARE(Client::sessionStorageKey(QUrl(url)), key);
    }

    // The fast row reader must read exactly what Qt's JSON reader reads.
    void decodeRows_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("[]");
        QTest::newRow("database layout") << QByteArray("[{\"id\":1,\"a\":\"x\",\"b\":null}, \n {\"id\":2,\"a\":\"y\",\"b\":true}]");
        QTest::newRow("escapes") << QByteArray("[{\"t\":\"q\\\"b\\\\s\\/n\\nt\\tu\\u00e9\\ud83d\\ude00\"}]");
        QTest::newRow("raw utf-8") << QByteArray("[{\"t\":\"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\"}]");
        QTest::newRow("numbers") << QByteArray("[{\"a\":-7,\"b\":7.5,\"c\":1e3,\"d\":-2.5E-2,\"e\":9007199254740993,\"f\":0}]");
        // Brackets and braces inside strings must not end the nested value early.
        QTest::newRow("nested json") << QByteArray("[{\"j\":{\"lat\":1,\"s\":\"}]\"},\"k\":[1,[2,{\"x\":\"]\"}]]}]");
        QTest::newRow("different keys") << QByteArray("[{\"a\":1},{\"b\":2,\"a\":3},{\"a\":4}]");
        // With a repeated key, both readers must keep the same value.
        QTest::newRow("duplicate keys") << QByteArray("[{\"a\":1,\"a\":2}]");
        QTest::newRow("escaped key") << QByteArray("[{\"a\\\"b\":1}]");
    }
    void decodeRows()
    {
        QFETCH(QByteArray, json);
        auto rows = supabase::decodeRows(json);
        QVERIFY(rows.ok());
        // QJsonDocument is the reference: same row count and equal objects row by row.
        const QJsonArray expected = QJsonDocument::fromJson(json).array();
        QCOMPARE(rows->size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(rows->at(i).toObject(), expected.at(i).toObject());
    }

    void decodeRowsRefusesBadAnswers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("truncated") << QByteArray("[{\"a\":1},{\"a\":");
        QTest::newRow("object, not array") << QByteArray("{\"a\":1}");
        QTest::newRow("array of scalars") << QByteArray("[1,2]");
    }
    void decodeRowsRefusesBadAnswers()
    {
        QFETCH(QByteArray, json);
        auto rows = supabase::decodeRows(json);
        QVERIFY(!rows.ok());
        // Each refused form is a Decode error, including a valid array whose items are not
        // objects.
        QCOMPARE(rows.error().kind, supabase::ErrorKind::Decode);
    }

    // ---- against the backend ----

    void signedOutRequestCarriesPublicKeyTwice()
    {
        REQUIRE_BACKEND(b);
        if (!haveTable())
            QSKIP("DATABASE_URL not set");
        auto r = await(m_client->from(m_table).select().limit(1).execute());
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().toString()));
        // A limit(1) select is not paged, so there is a single request.
        QCOMPARE(m_network->sent.size(), 1);
        const SentRequest &sent = m_network->sent.first();
        QCOMPARE(sent.header("apikey"), b.anonKey.toUtf8());
        QCOMPARE(sent.header("Authorization"), "Bearer " + b.anonKey.toUtf8());
        // The schema header names public, where the probe table lives.
        QCOMPARE(sent.header("Accept-Profile"), QByteArray("public"));
    }

    void insertReturnsStoredRow()
    {
        if (!haveTable())
            QSKIP("local backend not configured (SUPABASE_URL, DATABASE_URL)");
        // single() returns the stored row as an object, with id filled in by the bigserial
        // default.
        auto r = await(m_client->from(m_table)
                           .insert(QJsonObject{{QStringLiteral("email"), QStringLiteral("ins@x.test")},
                                               {QStringLiteral("n"), 3}})
                           .single());
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().toString()));
        QVERIFY(r->value(QStringLiteral("id")).toInteger() > 0);
        QCOMPARE(r->value(QStringLiteral("email")).toString(), QStringLiteral("ins@x.test"));
        QCOMPARE(r->value(QStringLiteral("n")).toInteger(), 3);
        // Columns left out of the body are stored as their default (null here).
        QVERIFY(r->value(QStringLiteral("note")).isNull());
    }

    void plusSignReachesServer()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString email = QStringLiteral("a+") + randomSuffix() + QStringLiteral("@x.test");
        QVERIFY(await(m_client->from(m_table).insert(QJsonObject{{QStringLiteral("email"), email}}).single()).ok());
        auto found = await(m_client->from(m_table).select().eq(QStringLiteral("email"), email).execute());
        QVERIFY(found.ok());
        QCOMPARE(found->size(), 1);
        QCOMPARE(found->first()[QStringLiteral("email")].toString(), email);
        QString spaced = email;
        // The same address with the plus turned into a space must find nothing, so the server
        // received a real '+'.
        spaced.replace(u'+', u' ');
        auto notFound = await(m_client->from(m_table).select().eq(QStringLiteral("email"), spaced).execute());
        QVERIFY(notFound.ok());
        QCOMPARE(notFound->size(), 0);
    }

    void filtersAndOrder()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = randomSuffix();
        // Four rows under one tag: n = 1, null, 3, 2 with flag true, false, null, true.
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n, flag) values "
                              "('%2', 1, true), ('%2', null, false), ('%2', 3, null), ('%2', 2, true)")
                   .arg(m_table, tag));
        auto base = [&] { return m_client->from(m_table).select().eq(QStringLiteral("email"), tag); };
        auto ns = [](const QJsonArray &rows) {
            // Maps each row to its n, so a whole ordering compares as one list.
            QList<int> out;  // -1 for a row without a value
            for (const auto &r : rows)
                out.append(r[QStringLiteral("n")].isNull() ? -1 : r[QStringLiteral("n")].toInt());
            return out;
        };
        // Rows without a value come last, ascending and descending.
        auto asc = await(base().order(QStringLiteral("n")).execute());
        QVERIFY(asc.ok());
        QCOMPARE(ns(*asc), (QList<int>{1, 2, 3, -1}));
        auto desc = await(base().order(QStringLiteral("n"), false).execute());
        QCOMPARE(ns(*desc), (QList<int>{3, 2, 1, -1}));
        auto first = await(base().order(QStringLiteral("n"), true, true).execute());
        QCOMPARE(ns(*first), (QList<int>{-1, 1, 2, 3}));
        // neq never matches a null.
        auto neq = await(base().neq(QStringLiteral("flag"), true).execute());
        // Of the flags true, false, null, true, only the false row matches.
        QCOMPARE(neq->size(), 1);
        auto isTrue = await(base().is(QStringLiteral("flag"), true).order(QStringLiteral("n")).execute());
        QCOMPARE(ns(*isTrue), (QList<int>{1, 2}));
        auto isNull = await(base().is(QStringLiteral("n"), QJsonValue::Null).execute());
        QCOMPARE(isNull->size(), 1);
        auto limited = await(base().order(QStringLiteral("n")).limit(2).execute());
        QCOMPARE(ns(*limited), (QList<int>{1, 2}));
        // range(1, 2) skips the first row and takes two: n = 2 and 3.
        auto ranged = await(base().order(QStringLiteral("n")).range(1, 2).execute());
        QCOMPARE(ns(*ranged), (QList<int>{2, 3}));
        auto none = await(base().eq(QStringLiteral("n"), 99).execute());
        QVERIFY(none.ok());
        QCOMPARE(none->size(), 0);
    }

    // Items the list grammar reserves reach the server as the texts they are.
    void inListMatchesExactItems()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("in-") + randomSuffix();
        const QStringList notes{QStringLiteral("a,b"), QStringLiteral("x.y:z"), QStringLiteral("q\"t\\"),
                                QStringLiteral("sp ace"), QStringLiteral("(p)*"), QStringLiteral("plain"),
                                QStringLiteral("a+b")};
        for (const QString &note : notes)
            QVERIFY(await(m_client->from(m_table).insert(QJsonObject{{QStringLiteral("email"), tag},
                                                                     {QStringLiteral("note"), note}}).single()).ok());
        // 'a b' is stored but not asked for, so it would turn up if the '+' in 'a+b' were read as
        // a space.
        QVERIFY(await(m_client->from(m_table).insert(QJsonObject{{QStringLiteral("email"), tag},
                                                                 {QStringLiteral("note"), QStringLiteral("a b")}}).single()).ok());
        QJsonArray wanted;
        for (const QString &note : notes)
            wanted.append(note);
        // An item with no stored row simply drops out of the result.
        wanted.append(QStringLiteral("missing"));
        auto found = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                               .in(QStringLiteral("note"), wanted).execute());
        QVERIFY2(found.ok(), qPrintable(found.ok() ? QString() : found.error().toString()));
        QStringList got;
        for (const auto &r : *found)
            got.append(r[QStringLiteral("note")].toString());
        got.sort();
        QStringList expected = notes;
        expected.sort();
        QCOMPARE(got, expected);
        // An empty list matches nothing, not everything.
        auto none = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                              .in(QStringLiteral("note"), QJsonArray{}).execute());
        QVERIFY(none.ok());
        QCOMPARE(none->size(), 0);
    }

    // A list too long for one address goes as several requests, each within the
    // limit, and together they find every row once.
    void longInListIsSplit()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("split-") + randomSuffix();
        // 3000 rows with n = 100001 … 103000.
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', 100000 + g from generate_series(1, 3000) g")
                   .arg(m_table, tag));
        QJsonArray wanted;
        // 100002 … 106000 in steps of 2: the 1500 values up to 103000 exist, the rest do not.
        for (int g = 1; g <= 3000; ++g)
            wanted.append(100000 + g * 2);  // every other row, half of them beyond the table
        const Query query = m_client->from(m_table).select().eq(QStringLiteral("email"), tag).in(QStringLiteral("n"), wanted);
        QVERIFY(query.encodedQuery().size() > 8192);  // whole, the server would refuse it
        m_network->sent.clear();
        auto found = await(query.execute());
        QVERIFY2(found.ok(), qPrintable(found.ok() ? QString() : found.error().toString()));
        QCOMPARE(found->size(), 1500);
        QSet<qint64> ns;
        for (const auto &r : *found) {
            const qint64 n = r[QStringLiteral("n")].toInteger();
            QVERIFY(n % 2 == 0);
            ns.insert(n);
        }
        QCOMPARE(ns.size(), 1500);
        // Several requests show the list was sliced, and each slice's query stays within
        // maxQueryBytes.
        QVERIFY(m_network->sent.size() > 1);
        for (const SentRequest &req : std::as_const(m_network->sent))
            QVERIFY(req.url.query(QUrl::FullyEncoded).size() <= m_client->options().maxQueryBytes);
        // A limited select is one request: slices would each take the limit.
        const Query limited = m_client->from(m_table).select().in(QStringLiteral("n"), wanted).limit(10);
        // For a one-item list the limit stays in the query text next to the filter.
        QCOMPARE(m_client->from(m_table).select().in(QStringLiteral("n"), QJsonArray{1}).limit(10).encodedQuery(),
                 QByteArray("select=%2A&n=in.%281%29&limit=10"));
        m_network->sent.clear();
        (void)await(limited.execute());
        // Even with a list of 3000 items, a limit keeps it to one request.
        QCOMPARE(m_network->sent.size(), 1);
    }

    // Lists of items of mixed lengths (some quoted, some many times longer
    // once percent-encoded) go as slices that each stay within the limit, a few
    // under way at a time, and together find every row once.
    void mixedInListIsSplit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("longest");  // characters of the longest item
        QTest::addColumn<QString>("filler");
        QTest::newRow("short plain items") << 1200 << 12 << QStringLiteral("x");
        // Each filler character encodes to several bytes, and the quote and backslash also force
        // the item into quotes with escapes.
        QTest::newRow("mixed lengths, reserved characters") << 500 << 160 << QStringLiteral("a,b (c) \"\\");
        QTest::newRow("mixed lengths, two-byte letters") << 400 << 300 << QStringLiteral("ż");
    }
    void mixedInListIsSplit()
    {
        QFETCH(int, count);
        QFETCH(int, longest);
        QFETCH(QString, filler);
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("mixed-") + randomSuffix();
        QStringList stored;
        QJsonArray wanted;
        for (int g = 0; g < count; ++g) {
            // The leading index makes every note distinct. Filler pads it to 1 + (g * 37) %
            // longest characters: g = 3 with longest 12 needs 4, so "3 " plus two filler.
            QString note = QString::number(g) + u' ';
            while (note.size() < 1 + (g * 37) % longest)
                note += filler;
            wanted.append(note);
            if (g % 2 == 0)  // every other one is in the table
                stored.append(note);
        }
        QStringList values;
        for (const QString &note : std::as_const(stored))
            values.append(QStringLiteral("('%1', '%2')").arg(tag, QString(note).replace(u'\'', QStringLiteral("''"))));
        bool ok = false;
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, note) values %2").arg(m_table, values.join(u',')), &ok);
        QVERIFY(ok);
        const Query query = m_client->from(m_table).select().eq(QStringLiteral("email"), tag).in(QStringLiteral("note"), wanted);
        QVERIFY(query.encodedQuery().size() > 8192);
        m_network->sent.clear();
        // Resets the peak of concurrent requests, so only this read is measured.
        m_network->mostUnderWay = 0;
        auto found = await(query.execute());
        QVERIFY2(found.ok(), qPrintable(found.ok() ? QString() : found.error().toString()));
        QStringList got;
        for (const auto &r : *found)
            got.append(r.toObject()[QStringLiteral("note")].toString());
        got.sort();
        stored.sort();
        QCOMPARE(got, stored);
        // More than four slices, so the cap on requests under way below is actually exercised.
        QVERIFY(m_network->sent.size() > 4);
        for (const SentRequest &req : std::as_const(m_network->sent))
            QVERIFY(req.url.query(QUrl::FullyEncoded).size() <= m_client->options().maxQueryBytes);
        // No more than four slices may be under way at once.
        QVERIFY2(m_network->mostUnderWay <= 4, qPrintable(QString::number(m_network->mostUnderWay)));
    }

    // The ids of the rows of one tag in the given SQL order, as the database has them.
    QStringList expectedIds(const QString &tag, const QString &orderBy)
    {
        // runSql's output is split into lines, one id per line, with blank lines dropped.
        return runSql(m_backend.databaseUrl, QStringLiteral("select id from public.%1 where email = '%2' order by %3")
                                                 .arg(m_table, tag, orderBy))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The cuts the table's cut function hands out for column, as texts.
    QStringList serverCuts(const QString &column)
    {
        // Computed with 12 parts and a least step of 750; every part bound found on the wire must
        // be one of these values.
        return runSql(m_backend.databaseUrl,
                      QStringLiteral("select jsonb_array_elements_text(public.%1_cuts('%2', 12, 750))").arg(m_table, column))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Row ids as decimal text, comparable with expectedIds.
    static QStringList idsOf(const QJsonArray &rows)
    {
        QStringList ids;
        for (const auto &r : rows)
            ids.append(QString::number(r.toObject()[QStringLiteral("id")].toInteger()));
        return ids;
    }

    // A select without limit pages by key: each page continues after the last
    // row of the one before it, one chain from each end of the order. Every row
    // comes once and in order whatever the values at the page edges are.
    void keyedPagesAtTheirEdges_data()
    {
        QTest::addColumn<QString>("rows");  // select list of (n, note) for the tag's rows
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<bool>("nullsFirst");
        QTest::addColumn<QString>("sqlOrder");
        // n = g mod 7: seven values on about 335 rows each. Runs of equal n straddle page edges,
        // so id must carry the key there.
        const QString ties = QStringLiteral("select mod(g, 7), null from generate_series(1, 2345) g");
        QTest::newRow("equal values across every page edge") << ties << QStringLiteral("n") << true << false
                                                               << QStringLiteral("n, id");
        QTest::newRow("descending") << ties << QStringLiteral("n") << false << false << QStringLiteral("n desc, id");
        // Every third row is null and the rest are g mod 5, so the nulls have to be paged where
        // the order puts them.
        const QString nulls = QStringLiteral("select case when g % 3 = 0 then null else g % 5 end, null "
                                             "from generate_series(1, 2500) g");
        QTest::newRow("nulls last") << nulls << QStringLiteral("n") << true << false
                                    << QStringLiteral("n nulls last, id");
        QTest::newRow("nulls first, descending") << nulls << QStringLiteral("n") << false << true
                                                 << QStringLiteral("n desc nulls first, id");
        // Texts built from list and filter syntax, so every key value on the wire needs quoting or
        // escapes.
        QTest::newRow("texts with reserved characters")
            << QStringLiteral("select g, (array['a,b', 'x\"y', '(p)', 'back\\slash', '{brace}', ' lead', "
                              "'dots.and:colons*', 'and(or)', '\"', '\\', 'a,b)'])[g % 11 + 1] "
                              "from generate_series(1, 2200) g")
            << QStringLiteral("note") << true << false << QStringLiteral("note collate \"C\" nulls last, id");
        // Keys of 5,000 characters, while every address checked below must stay under 8000 bytes.
        QTest::newRow("texts of 5,000 characters, all alike at the start")
            << QStringLiteral("select g, repeat('x', 5000) || (g % 13) from generate_series(1, 2100) g")
            << QStringLiteral("note") << true << false << QStringLiteral("note collate \"C\" nulls last, id");
        QTest::newRow("long texts of Polish letters, descending")
            << QStringLiteral("select g, repeat('żółw ', 1000 + g % 3) || (g % 5) from generate_series(1, 2100) g")
            << QStringLiteral("note") << false << false << QStringLiteral("note collate \"C\" desc nulls last, id");
        // Exactly 1000 rows: the reader must still find the end after a full page.
        QTest::newRow("exactly one capped page") << QStringLiteral("select g, null from generate_series(1, 1000) g")
                                                 << QStringLiteral("n") << true << false << QStringLiteral("n, id");
        QTest::newRow("fewer rows than the cap") << QStringLiteral("select g, null from generate_series(1, 300) g")
                                                 << QStringLiteral("n") << true << false << QStringLiteral("n, id");
        // No rows at all.
        QTest::newRow("none") << QStringLiteral("select 1, null where false") << QStringLiteral("n") << true << false
                              << QStringLiteral("n, id");
    }

    void keyedPagesAtTheirEdges()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QString, rows);
        QFETCH(QString, column);
        QFETCH(bool, ascending);
        QFETCH(bool, nullsFirst);
        QFETCH(QString, sqlOrder);
        const QString tag = QStringLiteral("keyed-") + randomSuffix();
        runSql(m_backend.databaseUrl, QStringLiteral("insert into public.%1 (email, n, note) select '%2', r.* from (%3) r")
                                          .arg(m_table, tag, rows));
        // The database's own order with id breaking ties, matching stableBy.
        const QStringList expected = expectedIds(tag, sqlOrder);
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(column, ascending, nullsFirst).stableBy({QStringLiteral("id")}).execute());
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        QCOMPARE(idsOf(*all), expected);
        // Two pages at a time, no count, no address beyond what servers take.
        const int pages = int(expected.size() / 1000) + 1;
        QVERIFY2(m_network->sent.size() <= pages + 2, qPrintable(QString::number(m_network->sent.size())));
        for (const auto &r : std::as_const(m_network->sent)) {
            // No Prefer header, so no row count is asked for.
            QVERIFY(r.header("Prefer").isEmpty());
            QVERIFY(r.url.toEncoded().size() < 8000);
        }
    }

    // The key on the wire: a logic tree of the order's columns, the first one
    // also as a plain range filter when it never holds null.
    void keyedPageOnTheWire()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("wire-") + randomSuffix();
        // 4500 rows, all with note 'a,b'; integer division makes pairs of rows share each n.
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n, note) select '%2', g / 2, 'a,b' from generate_series(1, 4500) g")
                   .arg(m_table, tag));
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(QStringLiteral("note")).order(QStringLiteral("n"), false)
                             .stableBy({QStringLiteral("id")}).notNull({QStringLiteral("note"), QStringLiteral("id")})
                             .execute());
        QVERIFY(all.ok());
        QCOMPARE(all->size(), 4500);
        // sent[0] and sent[2] belong to the chain from the front of the order; sent[1] is the
        // first page from the back.
        const QString first = QUrl::fromPercentEncoding(m_network->sent.at(0).url.query(QUrl::FullyEncoded).toUtf8());
        const QString later = QUrl::fromPercentEncoding(m_network->sent.at(2).url.query(QUrl::FullyEncoded).toUtf8());
        // Each column gets an explicit nulls placement, and id from stableBy comes last.
        QVERIFY2(first.contains(QStringLiteral("order=note.asc.nullslast,n.desc.nullslast,id.asc.nullslast")), qPrintable(first));
        // A first page has no key yet.
        QVERIFY(!first.contains(QStringLiteral("or=")));
        const QString back = QUrl::fromPercentEncoding(m_network->sent.at(1).url.query(QUrl::FullyEncoded).toUtf8());
        // The chain from the back flips every direction and every nulls placement.
        QVERIFY2(back.contains(QStringLiteral("order=note.desc.nullsfirst,n.asc.nullsfirst,id.desc.nullsfirst")), qPrintable(back));
        // note is declared non-null, so it also goes as a plain lower-bound filter.
        QVERIFY2(later.contains(QStringLiteral("note=gte.a,b&")), qPrintable(later));
        // The key as a logic tree: note past the last value, or note equal and n beyond it
        // (descending, so lt). The quotes come from the comma in the value.
        QVERIFY2(later.contains(QStringLiteral("or=(note.gt.\"a,b\",and(note.eq.\"a,b\",or(n.lt.")), qPrintable(later));
        // Pages follow the key, not an offset.
        QVERIFY(!later.contains(QStringLiteral("offset=")));
    }

    // Where the first order column holds no null and the query names the
    // server's cut function, the rows are cut into parts at the values it
    // hands out and read by several chains at once. The parts fit together:
    // every row once, in order, also with rows at the cut values, descending,
    // and texts around the surrogate code units or past the basic plane. Every
    // bound of a part is one of the server's cuts, whole: the client makes up
    // no value of its own.
    void keyedPagesInParts_data()
    {
        QTest::addColumn<QString>("rows");  // select list of (n, note)
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("sqlOrder");
        QTest::addColumn<QString>("cutFilter");  // how a part's upper bound reads on the wire
        // n = (g mod 97) * 3: 97 distinct values with about 63 rows each, so rows sit exactly at
        // the cut values.
        const QString numbers = QStringLiteral("select g % 97 * 3, null from generate_series(1, 6100) g");
        QTest::newRow("numbers with many rows at each value")
            << numbers << QStringLiteral("n") << true << QStringLiteral("n, id") << QStringLiteral("n=lt.");
        QTest::newRow("numbers, descending")
            << numbers << QStringLiteral("n") << false << QStringLiteral("n desc, id") << QStringLiteral("n=gt.");
        const QString texts = QStringLiteral(
            "select g, (array['A', 'Ab', 'a,b', 'ż', 'żółw', '\u00c4', '\ud55c', '\ue000', '\U0001F600', "
            "'\U0001F600x'])[g % 10 + 1] || (g % 7) from generate_series(1, 5300) g");
        // Two prefixes, just below and just above the surrogate code units.
        QTest::newRow("texts on both sides of the surrogate code units")
            << QStringLiteral("select g, (array['\ud55c', '\ue001'])[g % 2 + 1] || (g % 7) from generate_series(1, 4200) g")
            << QStringLiteral("note") << true << QStringLiteral("note collate \"C\", id") << QStringLiteral("note=lt.");
        QTest::newRow("texts across the code points")
            << texts << QStringLiteral("note") << true << QStringLiteral("note collate \"C\", id")
            << QStringLiteral("note=lt.");
        QTest::newRow("texts across the code points, descending")
            << texts << QStringLiteral("note") << false << QStringLiteral("note collate \"C\" desc, id")
            << QStringLiteral("note=gt.");
    }

    void keyedPagesInParts()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QString, rows);
        QFETCH(QString, column);
        QFETCH(bool, ascending);
        QFETCH(QString, sqlOrder);
        QFETCH(QString, cutFilter);
        const QString tag = QStringLiteral("parts-") + randomSuffix();
        runSql(m_backend.databaseUrl, QStringLiteral("insert into public.%1 (email, n, note) select '%2', r.* from (%3) r")
                                          .arg(m_table, tag, rows));
        const QStringList expected = expectedIds(tag, sqlOrder);
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag).order(column, ascending)
                             .stableBy({QStringLiteral("id")}).notNull({column, QStringLiteral("id")})
                             .cutsBy(m_table + QStringLiteral("_cuts")).execute());
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        QCOMPARE(idsOf(*all), expected);
        // Recomputed by the database now, over the whole table including other tests' rows.
        const QStringList cuts = serverCuts(column);
        QVERIFY(!cuts.isEmpty());
        bool cut = false;
        for (const auto &r : std::as_const(m_network->sent)) {
            const QUrlQuery query(r.url);
            // Every filter value on the column. For cutFilter "n=lt.", mid(2) is "lt.", so
            // "lt.150" counts as a part bound.
            for (const QString &value : query.allQueryItemValues(column, QUrl::FullyDecoded)) {
                if (!value.startsWith(cutFilter.mid(column.size() + 1)))
                    continue;
                cut = true;
                // The first dot ends the operator, so the bound is kept whole even when it
                // contains dots.
                const QString bound = value.mid(value.indexOf(u'.') + 1);
                QVERIFY2(cuts.contains(bound), qPrintable(QStringLiteral("a part bounded by a value of the client's making: ") + bound));
            }
        }
        QVERIFY2(cut, "no part was bounded by a cut");
        // The cuts, the pages, and an empty page at the end of each part at
        // most.
        const int pages = int(expected.size() / 1000) + 1;
        // One cut request, the pages, and at most one empty page for each of up to 13 parts. For
        // example, 6100 rows give 7 pages, so at most 21 requests.
        QVERIFY2(m_network->sent.size() <= 1 + pages + 13, qPrintable(QString::number(m_network->sent.size())));
    }

    // A cut function that answers something other than a list of keys (a
    // null, an object) fails the read after the first two pages, before any
    // part is read: a part bounded by such a value would hold the wrong rows.
    void cutsOfTheWrongKindFailTheRead_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("a null among the keys") << QStringLiteral("n");
        QTest::newRow("an object") << QStringLiteral("note");
    }

    void cutsOfTheWrongKindFailTheRead()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QString, column);
        const QString tag = QStringLiteral("badcuts-") + randomSuffix();
        // 3000 rows with n = g and note 'n' followed by g.
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n, note) select '%2', g, 'n' || g from generate_series(1, 3000) g")
                   .arg(m_table, tag));
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag).order(column)
                             .stableBy({QStringLiteral("id")}).notNull({column, QStringLiteral("id")})
                             .cutsBy(m_table + QStringLiteral("_bad_cuts")).execute());
        QVERIFY(!all.ok());
        // Three requests: the two first pages and the cut call. No part is read after the bad
        // answer.
        QCOMPARE(m_network->sent.size(), 3);
        int asked = 0;
        for (const auto &r : std::as_const(m_network->sent))
            asked += r.url.path().endsWith(QStringLiteral("/rpc/") + m_table + QStringLiteral("_bad_cuts")) ? 1 : 0;
        QCOMPARE(asked, 1);
    }

    // Rows added and removed while the pages are read: each row comes at most
    // once, in order, and every row that stayed as it was comes; by two chains,
    // and by the parts a column without nulls is cut into.
    void keyedPagesWhileRowsChange_data()
    {
        QTest::addColumn<QStringList>("notNull");
        // No non-null columns declared, so the read uses the two chains only.
        QTest::newRow("two chains") << QStringList();
        QTest::newRow("in parts") << QStringList{QStringLiteral("n"), QStringLiteral("id")};
    }

    void keyedPagesWhileRowsChange()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QStringList, notNull);
        const QString tag = QStringLiteral("moving-") + randomSuffix();
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', g from generate_series(1, 5000) g")
                   .arg(m_table, tag));
        int seen = 0;
        // Runs before each send; the third send finds the table changed in the middle of the read.
        m_network->beforeSend = [&](const SentRequest &) {
            // Adds 2001 rows with even n from 0 to 4000. Deletes the tag's rows with n 10, 2500 or
            // 4990 and id <= 5000.
            if (++seen == 3)
                runSql(m_backend.databaseUrl,
                       QStringLiteral("insert into public.%1 (email, n) select '%2', g from generate_series(0, 4000, 2) g;"
                                      "delete from public.%1 where email = '%2' and n in (10, 2500, 4990) and id <= 5000")
                           .arg(m_table, tag));
        };
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(QStringLiteral("n")).stableBy({QStringLiteral("id")}).notNull(notNull)
                             .cutsBy(m_table + QStringLiteral("_cuts")).execute());
        m_network->beforeSend = nullptr;
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        QSet<qint64> ids;
        QSet<qint64> originals;
        qint64 lastN = -1;
        for (const auto &r : std::as_const(*all)) {
            const qint64 id = r.toObject()[QStringLiteral("id")].toInteger();
            const qint64 n = r.toObject()[QStringLiteral("n")].toInteger();
            QVERIFY2(!ids.contains(id), "a row came twice");
            ids.insert(id);
            // n never goes down across pages, chains and parts.
            QVERIFY(n >= lastN);
            lastN = n;
            // Rows at these three values may have been deleted, so only the other values are
            // required.
            if (n != 10 && n != 2500 && n != 4990)
                originals.insert(n);
        }
        // Every value from 1 to 5000 outside the deleted three must have come at least once.
        for (qint64 n = 1; n <= 5000; ++n)
            if (n != 10 && n != 2500 && n != 4990)
                QVERIFY2(originals.contains(n), qPrintable(QString::number(n)));
    }

    // A query without an order has no key to page by: it pages by offset.
    void unorderedPagesByOffset()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("offset-") + randomSuffix();
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', g from generate_series(1, 2345) g")
                   .arg(m_table, tag));
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag).execute());
        QVERIFY(all.ok());
        QCOMPARE(all->size(), 2345);
        const QStringList ids = idsOf(*all);
        // 2345 distinct ids: the offset pages neither repeated nor skipped a row here.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 2345);
        // With no order there is no key, so offset carries the paging.
        QVERIFY(m_network->sent.last().url.query().contains(QStringLiteral("offset=")));
        // An explicit limit is one request, capped by the server.
        m_network->sent.clear();
        auto capped = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag).limit(5000).execute());
        QVERIFY(capped.ok());
        // The server caps the answer at 1000 rows, and an explicit limit is never paged behind it.
        QCOMPARE(capped->size(), 1000);
        QCOMPARE(m_network->sent.size(), 1);
    }

    void updateAndDeleteReportAffectedRows()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = randomSuffix();
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) values ('%2', 1), ('%2', 2)").arg(m_table, tag));
        auto updated = await(m_client->from(m_table).update(QJsonObject{{QStringLiteral("note"), QStringLiteral("x")}})
                                 .eq(QStringLiteral("email"), tag).execute());
        QVERIFY2(updated.ok(), qPrintable(updated.ok() ? QString() : updated.error().toString()));
        // An update answers with the rows it changed.
        QCOMPARE(updated->size(), 2);
        QCOMPARE(updated->first()[QStringLiteral("note")].toString(), QStringLiteral("x"));
        auto nothing = await(m_client->from(m_table).update(QJsonObject{{QStringLiteral("note"), QStringLiteral("y")}})
                                 .eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 99).execute());
        QVERIFY(nothing.ok());
        QCOMPARE(nothing->size(), 0);
        auto removed = await(m_client->from(m_table).remove().eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 1).execute());
        QVERIFY(removed.ok());
        QCOMPARE(removed->size(), 1);
        // The row is already gone, so nothing is removed and the result is an empty array.
        auto removedNothing = await(m_client->from(m_table).remove().eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 1).execute());
        QVERIFY(removedNothing.ok());
        QCOMPARE(removedNothing->size(), 0);
        // One of the two tagged rows is left.
        QCOMPARE(runSql(m_backend.databaseUrl, QStringLiteral("select count(*) from public.%1 where email = '%2'").arg(m_table, tag)),
                 QStringLiteral("1"));
    }

    void databaseErrors_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The service's HTTP status and database error code reach the Error unchanged.
        QTest::newRow("unknown column") << QStringLiteral("nope") << QStringLiteral("1") << 400 << QStringLiteral("42703");
        QTest::newRow("not a number") << QStringLiteral("n") << QStringLiteral("abc") << 400 << QStringLiteral("22P02");
    }
    void databaseErrors()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, code);
        auto r = await(m_client->from(m_table).select().eq(column, value).execute());
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, supabase::ErrorKind::Database);
        QCOMPARE(r.error().status, status);
        QCOMPARE(r.error().code, code);
        QVERIFY(!r.error().message.isEmpty());
    }

    void singleNeedsExactlyOneRow()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        auto r = await(m_client->from(m_table).select().eq(QStringLiteral("email"), QStringLiteral("none@none")).single());
        QVERIFY(!r.ok());
        // No row for single() gives 406 with the service's code.
        QCOMPARE(r.error().status, 406);
        QCOMPARE(r.error().code, QStringLiteral("PGRST116"));
    }

    void networkErrorIsTyped()
    {
        RecordingNetwork network;
        // The connection fails before any HTTP answer, so the error is a Network kind with status
        // 0.
        Client c(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("k"), &network);
        auto r = await(c.from(QStringLiteral("t")).select().execute());
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, supabase::ErrorKind::Network);
        QCOMPARE(r.error().status, 0);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(QueryTest)
#include "query_test.moc"
