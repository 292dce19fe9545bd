// The contact list's query against the local backend: in every sort order the
// pages fit together into the list the database holds, whatever sits at their
// edges (equal names, reserved characters, a long name, a contact whose tags
// fill more than a page), and whatever names the parts it is read in are cut
// among; by name in a reader's order, the database's own.

#include "backend/supabase/database/database.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"

#include <supabase/session_storage.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

namespace {

// Runs one statement through psql against databaseUrl and returns its trimmed output. -X skips the
// startup file, ON_ERROR_STOP=1 makes a failing statement end psql with a non-zero code, and -qtA
// prints bare unaligned values, one row per line, which callers split on newlines.
QString sql(const QString &databaseUrl, const QString &statement)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-X"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qtA"), QStringLiteral("-c"),
                                     statement});
    // The largest seeding statements have to finish within this two-minute limit.
    p.waitForFinished(120'000);
    // A failure only warns; the caller's comparison of the returned text is what fails the test.
    if (p.exitCode() != 0)
        qWarning().noquote() << "psql:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

class ContactListViewTest : public QObject
{
    Q_OBJECT

    BackendEnv m_env;
    // The account made in initTestCase; it stays empty if setup stops before sign-up, and
    // cleanupTestCase checks that.
    QString m_uid;

    // "id:tag" of every row of the user's list in the given SQL order.
    QStringList expected(const QString &orderBy) { return expectedOf(m_uid, orderBy); }
    // Builds the reference list from the base tables, not from the view: each contact of the
    // account's books, joined to its tags, in the SQL order given. A contact without tags gives
    // "id:" with nothing after the colon, e.g. "12:40" and "13:".
    QStringList expectedOf(const QString &uid, const QString &orderBy)
    {
        return sql(m_env.databaseUrl,
                   QStringLiteral("select c.id || ':' || coalesce(tc.tag_id::text, '') from public.contact c "
                                  "join public.book b on b.id = c.book_id "
                                  "left join public.tag_contact tc on tc.contact_id = c.id "
                                  "where b.user_id = '%1' order by %2")
                       .arg(uid, orderBy))
            .split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = BackendEnv::fromEnvironment();
        // The database address is needed as well as the API, because seeding and the reference
        // lists go through psql.
        if (!m_env.isComplete() || m_env.databaseUrl.isEmpty())
            QSKIP("SUPABASE_URL/SUPABASE_ANON_KEY/DATABASE_URL not set: run through scripts/test.sh");
        SupaTessaro::Config config;
        config.baseUrl = QUrl(m_env.url);
        config.publicKey = m_env.anonKey;
        // Memory storage keeps the signed-up session for this run only.
        config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
        // A random base-36 suffix makes each run's address new, so runs against the same backend
        // don't collide at sign-up.
        auto up = QCoro::waitFor(SupaTessaro::client().auth()->signUp(
            QStringLiteral("list-") + QString::number(QRandomGenerator::global()->generate64(), 36) +
                QStringLiteral("@example.test"),
            QStringLiteral("Secret-pass-1")));
        QVERIFY(up.ok() && up->session);
        m_uid = up->user.id();
        // 1,200 contacts named from a few names, so that equal names meet at
        // page edges; names with the characters the filter grammar reserves;
        // a name of 5,000 characters (three contacts share it); a contact with
        // 1,500 tags, more than a page holds; contacts without tags; a
        // contact in a second book.
        const QString seeded = sql(
            m_env.databaseUrl,
            QStringLiteral(
                "with b as (insert into public.book (user_id, name, \"default\") values ('%1', 'Main', true) returning id),"
                " b2 as (insert into public.book (user_id, name) values ('%1', 'Second') returning id),"
                " t as (insert into public.tag (user_id, name) select '%1', 'tag ' || g from generate_series(1, 1500) g"
                "       returning id),"
                " names(alias) as (values ('Anna'), ('a,b'), ('say \"hi\"'), ('(x)'), ('back\\slash'), ('{b}'),"
                "       ('and(or.eq.1)'), ('Zoë'), ('żółw'), ('\\'), (repeat('Ł', 5000))),"
                " c as (insert into public.contact (cid, alias, book_id)"
                "       select 1000 + g % 37, n.alias, b.id from b, generate_series(1, 1200) g"
                "       join lateral (select alias from names offset g % 11 limit 1) n on true returning id, cid),"
                " many as (insert into public.contact (cid, alias, book_id) select 5, 'Anna', b.id from b returning id),"
                " other as (insert into public.contact (cid, alias, book_id) select 6, 'Anna', b2.id from b2 returning id),"
                " tc1 as (insert into public.tag_contact (tag_id, contact_id) select t.id, many.id from t, many),"
                " tc2 as (insert into public.tag_contact (tag_id, contact_id)"
                "         select t.id, c.id from c, (select id from t order by id limit 2) t where c.cid % 3 <> 0)"
                " select count(*) from c")
                .arg(m_uid));
        // The count covers only the 1,200 rows of c; the contact with every tag and the second
        // book's contact come on top of it.
        QCOMPARE(seeded, QStringLiteral("1200"));
    }

    void cleanupTestCase()
    {
        // Skipped when initTestCase never got an account.
        if (!m_uid.isEmpty())
            sql(m_env.databaseUrl, QStringLiteral("delete from auth.users where id = '%1'").arg(m_uid));
        // Undoes the SupaTessaro::initialize made in initTestCase.
        SupaTessaro::resetForTesting();
    }

    // Each row pairs listQuery's two flags with the SQL order its result must equal. It sorts by
    // sort_key and then alias, both turned round together, or by cid; id and tag_id stay ascending
    // in every direction.
    void wholeListInEverySortOrder_data()
    {
        QTest::addColumn<bool>("byAlias");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("sqlOrder");
        QTest::newRow("alias ascending") << true << true << QStringLiteral("c.sort_key, c.alias, c.id, tc.tag_id");
        QTest::newRow("alias descending") << true << false
                                          << QStringLiteral("c.sort_key desc, c.alias desc, c.id, tc.tag_id");
        QTest::newRow("cid ascending") << false << true << QStringLiteral("c.cid, c.id, tc.tag_id");
        QTest::newRow("cid descending") << false << false << QStringLiteral("c.cid desc, c.id, tc.tag_id");
    }

    // Reads the whole list through listQuery and compares it row for row with the reference. The
    // server reads the list in parts, so a mismatch shows rows lost, repeated or misplaced where
    // two parts meet.
    void wholeListInEverySortOrder()
    {
        QFETCH(bool, byAlias);
        QFETCH(bool, ascending);
        QFETCH(QString, sqlOrder);
        auto rows = QCoro::waitFor(
            ContactListViewTable().queryRows(ContactListViewTable::listQuery(m_uid, byAlias, ascending)));
        QVERIFY2(rows.ok(), qPrintable(rows.ok() ? QString() : rows.error().toString()));
        QStringList got;
        got.reserve(rows->size());
        for (const auto &r : std::as_const(*rows))
            got.append(QString::number(r.id().value_or(-1)) + u':' +
                       (r.tagId() ? QString::number(*r.tagId()) : QString()));
        const QStringList want = expected(sqlOrder);
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got, want);
        // The long name arrives whole.
        const auto longName = std::find_if(rows->begin(), rows->end(),
                                           [](const ContactListViewRow &r) { return r.alias()->size() > 100; });
        QVERIFY(longName != rows->end());
        // QChar(0x141) is Ł, the letter the seed repeats 5,000 times.
        QCOMPARE(*longName->alias(), QString(5000, QChar(0x141)));
    }

    // One account's names, each given to `copies` contacts, enough for the
    // server to cut the list into several parts; beside them in every case
    // names whose reader's order differs from their code points'.
    void everyContactOnceInAReadersOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("copies");
        // 64 characters is the length of the sort key's prefix, so these names tie on it and only
        // the whole alias tells them apart.
        const QString shared64(64, u'x');
        QTest::newRow("a tab and U+0001 after a shared prefix")
            << QStringList{QStringLiteral("Anna"), QStringLiteral("Anna\t"), QStringLiteral("Anna\u0001"),
                           QStringLiteral("Anna\u0001b")}
            << 900;
        QTest::newRow("equal names across a cut")
            << QStringList{QStringLiteral("Anna"), QStringLiteral("Ewa"), QStringLiteral("Ewa"), QStringLiteral("Ewa"),
                           QStringLiteral("Zenon")}
            << 700;
        QTest::newRow("names sharing their first 64 characters")
            << QStringList{shared64 + u'b', shared64 + u'a', shared64 + u'B', shared64, shared64 + u'\t',
                           QStringLiteral("Anna"), QStringLiteral("Zenon")}
            << 500;
        QTest::newRow("capital and small letters")
            << QStringList{QStringLiteral("ewa"), QStringLiteral("Ewa"), QStringLiteral("EWA"), QStringLiteral("eWa"),
                           QStringLiteral("Ewa ")}
            << 700;
        QTest::newRow("Polish letters")
            << QStringList{QStringLiteral("Łukasz"), QStringLiteral("lukasz"), QStringLiteral("Lukasz"),
                           QStringLiteral("Żaneta"), QStringLiteral("zaneta"), QStringLiteral("Ćma"),
                           QStringLiteral("cma"), QStringLiteral("Ąb"), QStringLiteral("ąb"), QStringLiteral("ab")}
            << 350;
        QTest::newRow("emoji")
            << QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600a"), QStringLiteral("a\U0001F600"),
                           QStringLiteral("\U0001F642"), QStringLiteral("\u00e9")}
            << 700;
        // Two of the four entries are QString(), so the same empty name is given to two sets of
        // copies.
        QTest::newRow("an empty name") << QStringList{QString(), QStringLiteral("a"), QString(), QStringLiteral(" ")}
                                       << 900;
    }

    void everyContactOnceInAReadersOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(int, copies);
        auto up = QCoro::waitFor(SupaTessaro::client().auth()->signUp(
            QStringLiteral("order-") + QString::number(QRandomGenerator::global()->generate64(), 36) +
                QStringLiteral("@example.test"),
            QStringLiteral("Secret-pass-1")));
        QVERIFY(up.ok() && up->session);
        const QString uid = up->user.id();
        // The guard deletes the account when the function leaves, also when a QVERIFY or QCOMPARE
        // returns early.
        const auto removeAccount = qScopeGuard(
            [&] { sql(m_env.databaseUrl, QStringLiteral("delete from auth.users where id = '%1'").arg(uid)); });
        // One contact each, with cids from 9000 up; the final check reads their order on its own.
        const QStringList readers{QStringLiteral("Ewa"), QStringLiteral("Lena"), QStringLiteral("Maria"),
                                  QStringLiteral("Zenon"), QStringLiteral("adam"), QStringLiteral("ewa"),
                                  QStringLiteral("Ćma"), QStringLiteral("Łukasz"), QStringLiteral("Żaneta")};
        QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
        QString readersJson =
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(readers)).toJson(QJsonDocument::Compact));
        // Doubles single quotes so the names' JSON can sit inside the '%2' literal; the readers'
        // names contain no quote.
        json.replace(u'\'', QStringLiteral("''"));
        // Contacts of each name with connection IDs that repeat, every third
        // with two tags (two rows), the rest with none.
        const QString seeded = sql(
            m_env.databaseUrl,
            QStringLiteral(
                "with b as (insert into public.book (user_id, name, \"default\") values ('%1', 'Main', true) returning id),"
                " t as (insert into public.tag (user_id, name) values ('%1', 'one'), ('%1', 'two') returning id),"
                " n as (select row_number() over () - 1 as i, v as alias from jsonb_array_elements_text('%2'::jsonb) v),"
                " r as (select row_number() over () - 1 as i, v as alias from jsonb_array_elements_text('%3'::jsonb) v),"
                " c as (insert into public.contact (cid, alias, book_id)"
                "       select 7000 + g % 53, n.alias, b.id from b, generate_series(0, %4 * (select count(*) from n) - 1) g"
                "       join n on n.i = g % (select count(*) from n)"
                "       union all select 9000 + r.i, r.alias, b.id from b, r returning id),"
                " tc as (insert into public.tag_contact (tag_id, contact_id) select t.id, c.id from c, t where c.id % 3 = 0)"
                " select count(*) from c")
                .arg(uid, json, readersJson)
                .arg(copies));
        // For the first row that is 4 names × 900 copies + 9 readers = 3,609 contacts.
        QCOMPARE(seeded.toInt(), copies * int(names.size()) + int(readers.size()));
        // The server cuts the list into parts in both orders.
        for (const QString &column : {QStringLiteral("sort_key"), QStringLiteral("cid")}) {
            // Calls contact_list_cuts directly for both sort columns, with p_parts 12 and p_least
            // 750, and requires a non-empty array, so the reads below cross at least one cut.
            auto cuts = QCoro::waitFor(SupaTessaro::client().rpc(
                QStringLiteral("contact_list_cuts"),
                {{QStringLiteral("p_column"), column}, {QStringLiteral("p_parts"), 12}, {QStringLiteral("p_least"), 750}}));
            QVERIFY2(cuts.ok() && !cuts->toArray().isEmpty(), qPrintable(column));
        }

        struct Order
        {
            bool byAlias;
            bool ascending;
            QString sql;
        };
        // The same four orders as in wholeListInEverySortOrder, checked here for every set of
        // names.
        const QList<Order> orders{
            {true, true, QStringLiteral("c.sort_key, c.alias, c.id, tc.tag_id")},
            {true, false, QStringLiteral("c.sort_key desc, c.alias desc, c.id, tc.tag_id")},
            {false, true, QStringLiteral("c.cid, c.id, tc.tag_id")},
            {false, false, QStringLiteral("c.cid desc, c.id, tc.tag_id")},
        };
        for (const Order &order : orders) {
            auto rows = QCoro::waitFor(
                ContactListViewTable().queryRows(ContactListViewTable::listQuery(uid, order.byAlias, order.ascending)));
            QVERIFY2(rows.ok(), qPrintable(rows.ok() ? QString() : rows.error().toString()));
            QStringList got;
            QSet<QString> once;
            for (const auto &r : std::as_const(*rows)) {
                got.append(QString::number(r.id().value_or(-1)) + u':' +
                           (r.tagId() ? QString::number(*r.tagId()) : QString()));
                // A key seen twice means a row came back in two parts; the size check alone could
                // miss that if another row were also lost.
                QVERIFY2(!once.contains(got.last()), qPrintable(QStringLiteral("listed twice: ") + got.last() + QStringLiteral(" in ") + order.sql));
                once.insert(got.last());
            }
            const QStringList want = expectedOf(uid, order.sql);
            QCOMPARE(got.size(), want.size());
            QCOMPARE(got, want);
        }
        // The order is a reader's: small and capital letters together, Polish
        // letters beside their base letters.
        const QString shown = sql(m_env.databaseUrl,
                                  QStringLiteral("select string_agg(alias, ',' order by sort_key, alias, id) from public.contact "
                                                 "where cid >= 9000 and book_id in (select id from public.book where user_id = '%1')")
                                      .arg(uid));
        // Ordered by the database's sort_key, case and accents don't split the alphabet: adam
        // comes first, Ćma comes before Ewa, and Żaneta comes before Zenon because Ż sorts with Z
        // and "a" comes before "e".
        QCOMPARE(shown, QStringLiteral("adam,Ćma,Ewa,ewa,Lena,Łukasz,Maria,Żaneta,Zenon"));
    }
};

// Runs without a GUI; the awaited calls need only an event loop.
QTEST_GUILESS_MAIN(ContactListViewTest)
#include "contact_list_view_test.moc"
