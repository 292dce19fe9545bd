// The database query builder: what it puts on the wire, and what comes back
// from the real local backend.

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <limits>

using namespace testsupport;
using supabase::Client;
using supabase::Query;

class QueryTest : public QObject
{
    Q_OBJECT

    QString m_table;
    Backend m_backend;
    std::unique_ptr<RecordingNetwork> m_network;
    std::unique_ptr<Client> m_client;

    bool haveTable() const { return !m_table.isEmpty(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = Backend::fromEnvironment();
        if (!m_backend.ok() || m_backend.databaseUrl.isEmpty())
            return;
        // A table of our own, so the wire behaviour is tested apart from the app's schema.
        m_table = QStringLiteral("qtclient_probe_") + randomSuffix();
        bool ok = false;
        runSql(m_backend.databaseUrl,
               QStringLiteral("create table public.%1 (id bigserial primary key, email text, n integer, "
                              "flag boolean, note text);"
                              "grant all on public.%1 to anon, authenticated;"
                              "grant usage on sequence public.%1_id_seq to anon, authenticated;"
                              "notify pgrst, 'reload schema';")
                   .arg(m_table),
               &ok);
        QVERIFY(ok);
    }

    void cleanupTestCase()
    {
        if (haveTable())
            runSql(m_backend.databaseUrl, QStringLiteral("drop table if exists public.%1").arg(m_table));
    }

    void init()
    {
        m_network = std::make_unique<RecordingNetwork>();
        supabase::ClientOptions options;
        options.autoRefreshToken = false;
        m_client = std::make_unique<Client>(QUrl(m_backend.url.isEmpty() ? QStringLiteral("http://127.0.0.1:1")
                                                                         : m_backend.url),
                                            m_backend.anonKey, m_network.get(), options);
    }

    void cleanup()
    {
        m_client.reset();
        m_network.reset();
    }

    // ---- encoding, no backend needed ----

    void encoding_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        Client c(QUrl(QStringLiteral("http://127.0.0.1:54321")), QStringLiteral("k"), nullptr);
        QTest::newRow("plus and at") << c.from(QStringLiteral("t")).eq(QStringLiteral("email"), QStringLiteral("a+b@x.test")).encodedQuery()
                                     << QByteArray("select=%2A&email=eq.a%2Bb%40x.test");
        QTest::newRow("space, comma, parens") << c.from(QStringLiteral("t")).eq(QStringLiteral("name"), QStringLiteral("a b,(c)")).encodedQuery()
                                              << QByteArray("select=%2A&name=eq.a%20b%2C%28c%29");
        QTest::newRow("number and bool") << c.from(QStringLiteral("t")).eq(QStringLiteral("id"), 7).neq(QStringLiteral("flag"), true).encodedQuery()
                                         << QByteArray("select=%2A&id=eq.7&flag=neq.true");
        QTest::newRow("largest 64-bit number") << c.from(QStringLiteral("t")).eq(QStringLiteral("cid"), std::numeric_limits<qint64>::max()).encodedQuery()
                                               << QByteArray("select=%2A&cid=eq.9223372036854775807");
        QTest::newRow("smallest 64-bit number") << c.from(QStringLiteral("t")).eq(QStringLiteral("cid"), std::numeric_limits<qint64>::min()).encodedQuery()
                                                << QByteArray("select=%2A&cid=eq.-9223372036854775808");
        QTest::newRow("fraction") << c.from(QStringLiteral("t")).eq(QStringLiteral("x"), 0.5).encodedQuery()
                                  << QByteArray("select=%2A&x=eq.0.5");
        QTest::newRow("is null / is true") << c.from(QStringLiteral("t")).is(QStringLiteral("a"), QJsonValue::Null).is(QStringLiteral("b"), true).encodedQuery()
                                           << QByteArray("select=%2A&a=is.null&b=is.true");
        QTest::newRow("explicit null order") << c.from(QStringLiteral("t")).order(QStringLiteral("alias")).order(QStringLiteral("id"), false, true).encodedQuery()
                                             << QByteArray("select=%2A&order=alias.asc.nullslast,id.desc.nullsfirst");
        QTest::newRow("limit") << c.from(QStringLiteral("t")).limit(5).encodedQuery() << QByteArray("select=%2A&limit=5");
        QTest::newRow("range") << c.from(QStringLiteral("t")).range(10, 19).encodedQuery() << QByteArray("select=%2A&limit=10&offset=10");
        QTest::newRow("in list") << c.from(QStringLiteral("t")).in(QStringLiteral("n"), QJsonArray{1, 22, 333}).encodedQuery()
                                 << QByteArray("select=%2A&n=in.%281%2C22%2C333%29");
        QTest::newRow("in list quotes reserved items")
            << c.from(QStringLiteral("t")).in(QStringLiteral("s"), QJsonArray{QStringLiteral("a,b"), QStringLiteral("q\"t"), QString(), QStringLiteral("x")}).encodedQuery()
            << QByteArray("select=%2A&s=in.%28%22a%2Cb%22%2C%22q%5C%22t%22%2C%22%22%2Cx%29");
        QTest::newRow("empty in list") << c.from(QStringLiteral("t")).in(QStringLiteral("n"), QJsonArray{}).encodedQuery()
                                       << QByteArray("select=%2A&n=in.%28%29");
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
        QTest::newRow("nested json") << QByteArray("[{\"j\":{\"lat\":1,\"s\":\"}]\"},\"k\":[1,[2,{\"x\":\"]\"}]]}]");
        QTest::newRow("different keys") << QByteArray("[{\"a\":1},{\"b\":2,\"a\":3},{\"a\":4}]");
        QTest::newRow("duplicate keys") << QByteArray("[{\"a\":1,\"a\":2}]");
        QTest::newRow("escaped key") << QByteArray("[{\"a\\\"b\":1}]");
    }
    void decodeRows()
    {
        QFETCH(QByteArray, json);
        auto rows = supabase::decodeRows(json);
        QVERIFY(rows.ok());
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
        QCOMPARE(m_network->sent.size(), 1);
        const SentRequest &sent = m_network->sent.first();
        QCOMPARE(sent.header("apikey"), b.anonKey.toUtf8());
        QCOMPARE(sent.header("Authorization"), "Bearer " + b.anonKey.toUtf8());
        QCOMPARE(sent.header("Accept-Profile"), QByteArray("public"));
    }

    void insertReturnsStoredRow()
    {
        if (!haveTable())
            QSKIP("local backend not configured (SUPABASE_URL, DATABASE_URL)");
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
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n, flag) values "
                              "('%2', 1, true), ('%2', null, false), ('%2', 3, null), ('%2', 2, true)")
                   .arg(m_table, tag));
        auto base = [&] { return m_client->from(m_table).select().eq(QStringLiteral("email"), tag); };
        auto ns = [](const QJsonArray &rows) {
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
        QCOMPARE(neq->size(), 1);
        auto isTrue = await(base().is(QStringLiteral("flag"), true).order(QStringLiteral("n")).execute());
        QCOMPARE(ns(*isTrue), (QList<int>{1, 2}));
        auto isNull = await(base().is(QStringLiteral("n"), QJsonValue::Null).execute());
        QCOMPARE(isNull->size(), 1);
        auto limited = await(base().order(QStringLiteral("n")).limit(2).execute());
        QCOMPARE(ns(*limited), (QList<int>{1, 2}));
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
        QVERIFY(await(m_client->from(m_table).insert(QJsonObject{{QStringLiteral("email"), tag},
                                                                 {QStringLiteral("note"), QStringLiteral("a b")}}).single()).ok());
        QJsonArray wanted;
        for (const QString &note : notes)
            wanted.append(note);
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
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', 100000 + g from generate_series(1, 3000) g")
                   .arg(m_table, tag));
        QJsonArray wanted;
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
        QVERIFY(m_network->sent.size() > 1);
        for (const SentRequest &req : std::as_const(m_network->sent))
            QVERIFY(req.url.query(QUrl::FullyEncoded).size() <= m_client->options().maxQueryBytes);
        // A limited select is one request: slices would each take the limit.
        const Query limited = m_client->from(m_table).select().in(QStringLiteral("n"), wanted).limit(10);
        QCOMPARE(m_client->from(m_table).select().in(QStringLiteral("n"), QJsonArray{1}).limit(10).encodedQuery(),
                 QByteArray("select=%2A&n=in.%281%29&limit=10"));
        m_network->sent.clear();
        (void)await(limited.execute());
        QCOMPARE(m_network->sent.size(), 1);
    }

    void pagingBeyondServerCap()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        const QString tag = QStringLiteral("page-") + randomSuffix();
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', mod(g, 7) from generate_series(1, 2345) g")
                   .arg(m_table, tag));
        m_network->sent.clear();
        // Ordered by a column with many ties: the id tiebreak keeps the pages apart.
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(QStringLiteral("n")).stableBy({QStringLiteral("id")}).execute());
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        QCOMPARE(all->size(), 2345);
        QSet<qint64> ids;
        qint64 lastN = -1;
        for (const auto &r : *all) {
            ids.insert(r[QStringLiteral("id")].toInteger());
            QVERIFY(r[QStringLiteral("n")].toInteger() >= lastN);
            lastN = r[QStringLiteral("n")].toInteger();
        }
        QCOMPARE(ids.size(), 2345);
        QCOMPARE(m_network->sent.size(), 3);
        QVERIFY(m_network->sent.last().url.query(QUrl::FullyEncoded).contains(QStringLiteral("order=n.asc.nullslast,id.asc.nullslast")));
        // The later pages go out farthest first; the nearest asks for the total again.
        QVERIFY(m_network->sent.at(1).url.query().contains(QStringLiteral("offset=2000")));
        QVERIFY(m_network->sent.at(1).header("Prefer").isEmpty());
        QVERIFY(m_network->sent.at(2).url.query().contains(QStringLiteral("offset=1000")));
        QCOMPARE(m_network->sent.at(2).header("Prefer"), QByteArray("count=exact"));
        // An explicit limit is one request, capped by the server.
        m_network->sent.clear();
        auto capped = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag).limit(5000).execute());
        QVERIFY(capped.ok());
        QCOMPARE(capped->size(), 1000);
        QCOMPARE(m_network->sent.size(), 1);
    }

    // Rows that change after the first page shift the later ones: the read is
    // repeated and its answer is the table as it is now, in order, each row once.
    // Rows that change before every read make it fail instead.
    void pagingRereadsChangedRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("fails");
        QTest::newRow("rows added early in the order")
            << QStringLiteral("insert into public.%1 (email, n) select '%2', -1 from generate_series(1, 10)") << 1
            << 2355 << 6 << false;
        QTest::newRow("rows removed")
            << QStringLiteral("delete from public.%1 where email = '%2' and id in "
                              "(select id from public.%1 where email = '%2' order by n, id limit 10)")
            << 1 << 2335 << 6 << false;
        QTest::newRow("a row changed in place: same pages")
            << QStringLiteral("update public.%1 set note = 'x' where email = '%2' and n = 3") << 1 << 2345 << 3
            << false;
        QTest::newRow("rows added before every read")
            << QStringLiteral("insert into public.%1 (email, n) select '%2', -1 from generate_series(1, 10)") << 3
            << 0 << 9 << true;
    }

    void pagingRereadsChangedRows()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(QString, change);
        QFETCH(int, changes);
        QFETCH(int, rowsAfter);
        QFETCH(int, requests);
        QFETCH(bool, fails);
        const QString tag = QStringLiteral("moving-") + randomSuffix();
        runSql(m_backend.databaseUrl,
               QStringLiteral("insert into public.%1 (email, n) select '%2', mod(g, 7) from generate_series(1, 2345) g")
                   .arg(m_table, tag));
        // The change is made when the first of the later pages of a read is
        // asked for (the first page carries no offset), before any of them
        // reaches the server.
        int done = 0;
        m_network->beforeSend = [&](const SentRequest &r) {
            const auto &sent = m_network->sent;
            const bool laterPage = r.url.query().contains(QStringLiteral("offset="));
            const bool afterFirst = sent.size() >= 2 && !sent.at(sent.size() - 2).url.query().contains(QStringLiteral("offset="));
            if (done < changes && laterPage && afterFirst) {
                runSql(m_backend.databaseUrl, change.arg(m_table, tag));
                ++done;
            }
        };
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(QStringLiteral("n")).stableBy({QStringLiteral("id")}).execute());
        m_network->beforeSend = nullptr;
        QCOMPARE(int(m_network->sent.size()), requests);
        if (fails) {
            QVERIFY(!all.ok());
            QCOMPARE(all.error().kind, supabase::ErrorKind::Decode);
            return;
        }
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        const QStringList expected = runSql(m_backend.databaseUrl,
                                            QStringLiteral("select id from public.%1 where email = '%2' order by n, id")
                                                .arg(m_table, tag))
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(int(expected.size()), rowsAfter);
        QCOMPARE(int(all->size()), rowsAfter);
        for (qsizetype i = 0; i < all->size(); ++i)
            QCOMPARE(QString::number(all->at(i).toObject()[QStringLiteral("id")].toInteger()), expected.at(i));
    }

    // Without a total the pages follow one another, each as large as the first
    // (the server's cap, below the client's page size), until a shorter one.
    void pagingWithoutATotal_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("requests");
        QTest::newRow("several capped pages") << 2345 << 3;
        QTest::newRow("exactly one capped page") << 1000 << 2;
        QTest::newRow("fewer rows than the cap") << 300 << 2;
        QTest::newRow("none") << 0 << 1;
    }

    void pagingWithoutATotal()
    {
        if (!haveTable())
            QSKIP("local backend not configured");
        QFETCH(int, rows);
        QFETCH(int, requests);
        const QString tag = QStringLiteral("nototal-") + randomSuffix();
        if (rows > 0)
            runSql(m_backend.databaseUrl,
                   QStringLiteral("insert into public.%1 (email, n) select '%2', g from generate_series(1, %3) g")
                       .arg(m_table, tag)
                       .arg(rows));
        m_network->dropCountRequests = true;
        m_network->sent.clear();
        auto all = await(m_client->from(m_table).select().eq(QStringLiteral("email"), tag)
                             .order(QStringLiteral("n")).stableBy({QStringLiteral("id")}).execute());
        QVERIFY2(all.ok(), qPrintable(all.ok() ? QString() : all.error().toString()));
        QCOMPARE(all->size(), rows);
        for (qsizetype i = 0; i < all->size(); ++i)
            QCOMPARE(all->at(i).toObject()[QStringLiteral("n")].toInteger(), qint64(i + 1));
        QCOMPARE(m_network->sent.size(), requests);
        QVERIFY(m_network->sent.first().url.query().contains(QStringLiteral("limit=5000")));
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
        QCOMPARE(updated->size(), 2);
        QCOMPARE(updated->first()[QStringLiteral("note")].toString(), QStringLiteral("x"));
        auto nothing = await(m_client->from(m_table).update(QJsonObject{{QStringLiteral("note"), QStringLiteral("y")}})
                                 .eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 99).execute());
        QVERIFY(nothing.ok());
        QCOMPARE(nothing->size(), 0);
        auto removed = await(m_client->from(m_table).remove().eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 1).execute());
        QVERIFY(removed.ok());
        QCOMPARE(removed->size(), 1);
        auto removedNothing = await(m_client->from(m_table).remove().eq(QStringLiteral("email"), tag).eq(QStringLiteral("n"), 1).execute());
        QVERIFY(removedNothing.ok());
        QCOMPARE(removedNothing->size(), 0);
        QCOMPARE(runSql(m_backend.databaseUrl, QStringLiteral("select count(*) from public.%1 where email = '%2'").arg(m_table, tag)),
                 QStringLiteral("1"));
    }

    void databaseErrors_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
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
        QCOMPARE(r.error().status, 406);
        QCOMPARE(r.error().code, QStringLiteral("PGRST116"));
    }

    void networkErrorIsTyped()
    {
        RecordingNetwork network;
        Client c(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("k"), &network);
        auto r = await(c.from(QStringLiteral("t")).select().execute());
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, supabase::ErrorKind::Network);
        QCOMPARE(r.error().status, 0);
    }
};

QTEST_GUILESS_MAIN(QueryTest)
#include "query_test.moc"
