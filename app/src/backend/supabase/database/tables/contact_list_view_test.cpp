// The contact list's query against the local backend: in every sort order the
// pages fit together into the list the database holds, whatever sits at their
// edges (equal names, reserved characters, a long name, a contact whose tags
// fill more than a page).

#include "backend/supabase/database/database.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"

#include <supabase/session_storage.h>

#include <QCoroTask>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

QString sql(const QString &databaseUrl, const QString &statement)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-X"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qtA"), QStringLiteral("-c"),
                                     statement});
    p.waitForFinished(120'000);
    if (p.exitCode() != 0)
        qWarning().noquote() << "psql:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

class ContactListViewTest : public QObject
{
    Q_OBJECT

    BackendEnv m_env;
    QString m_uid;

    // "id:tag" of every row of the user's list in the given SQL order.
    QStringList expected(const QString &orderBy)
    {
        return sql(m_env.databaseUrl,
                   QStringLiteral("select c.id || ':' || coalesce(tc.tag_id::text, '') from public.contact c "
                                  "join public.book b on b.id = c.book_id "
                                  "left join public.tag_contact tc on tc.contact_id = c.id "
                                  "where b.user_id = '%1' order by %2")
                       .arg(m_uid, orderBy))
            .split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = BackendEnv::fromEnvironment();
        if (!m_env.isComplete() || m_env.databaseUrl.isEmpty())
            QSKIP("SUPABASE_URL/SUPABASE_ANON_KEY/DATABASE_URL not set: run through scripts/test.sh");
        SupaTessaro::Config config;
        config.baseUrl = QUrl(m_env.url);
        config.publicKey = m_env.anonKey;
        config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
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
        QCOMPARE(seeded, QStringLiteral("1200"));
    }

    void cleanupTestCase()
    {
        if (!m_uid.isEmpty())
            sql(m_env.databaseUrl, QStringLiteral("delete from auth.users where id = '%1'").arg(m_uid));
        SupaTessaro::resetForTesting();
    }

    void wholeListInEverySortOrder_data()
    {
        QTest::addColumn<bool>("byAlias");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("sqlOrder");
        QTest::newRow("alias ascending") << true << true << QStringLiteral("c.alias collate \"C\", c.id, tc.tag_id");
        QTest::newRow("alias descending") << true << false
                                          << QStringLiteral("c.alias collate \"C\" desc, c.id, tc.tag_id");
        QTest::newRow("cid ascending") << false << true << QStringLiteral("c.cid, c.id, tc.tag_id");
        QTest::newRow("cid descending") << false << false << QStringLiteral("c.cid desc, c.id, tc.tag_id");
    }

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
        QCOMPARE(*longName->alias(), QString(5000, QChar(0x141)));
    }
};

QTEST_GUILESS_MAIN(ContactListViewTest)
#include "contact_list_view_test.moc"
