// The typed tables against the local backend with the application's schema:
// each operation's request and decoding, null-safe filters, paging, and
// writes that report what they changed.

#include "backend/supabase/database/database.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_env.h"

#include <supabase/session_storage.h>

#include <QCoroTask>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Runs the event loop until the coroutine finishes, so each request in a test completes before the
// next line runs.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// A 64-bit random number in base 36 makes names and sign-up addresses unique per run.
// nullSafeFilters relies on this when it expects exactly one row with its name.
QString randomText()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Runs one statement through psql. ON_ERROR_STOP makes a failing statement give a non-zero exit
// code, and -qtA prints bare, unaligned values, so the trimmed standard output is just the result.
// A failure only logs a warning; the output is still returned.
QString sql(const QString &databaseUrl, const QString &statement)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {databaseUrl, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-qtA"), QStringLiteral("-c"), statement});
    p.waitForFinished(120'000);
    if (p.exitCode() != 0)
        qWarning().noquote() << "psql:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

template <typename T>
QString describe(const supabase::Result<T> &r)
{
    // Empty on success, so QVERIFY2 shows the error text only when a request failed.
    return r.ok() ? QString() : r.error().toString();
}

// A row class that declares "name" of "tag" as a number: every tag row fails it.
#define WRONG_TAG_COLUMNS(COLUMN, CHECK) COLUMN(name, "name", Int, Required)
class WrongTagRow final : public SupabaseDataRow
{
public:
    using SupabaseDataRow::SupabaseDataRow;
    QString tableName() const override { return QStringLiteral("tag"); }
    VORLUNE_ROW_COLUMNS(WRONG_TAG_COLUMNS)
};
// Reads the real "tag" table with WrongTagRow's column specs, so any stored tag row fails
// decoding.
class WrongTagTable final : public SupabaseTable<WrongTagRow>
{
public:
    QString tableName() const override { return QStringLiteral("tag"); }
};

}  // namespace

// Qt Test runs the slots in declaration order. initTestCase signs up a fresh user and creates a
// book, and the later slots rely on m_uid and m_bookId from it.
class SupabaseTableTest : public QObject
{
    Q_OBJECT

    BackendEnv m_env;
    QString m_uid;
    qint64 m_bookId = 0;

    // A full contact for the main book with group_id and avatar_url explicitly null. The email
    // holds a "+" so that contactAndListView can check it survives a filter.
    QJsonObject contactData(const QString &alias, qint64 cid) const
    {
        return QJsonObject{{QStringLiteral("book_id"), m_bookId}, {QStringLiteral("group_id"), QJsonValue::Null},
                           {QStringLiteral("cid"), cid},         {QStringLiteral("alias"), alias},
                           {QStringLiteral("email"), QStringLiteral("a+b@x.test")},
                           {QStringLiteral("favourite"), false}, {QStringLiteral("hidden"), false},
                           {QStringLiteral("active"), true},     {QStringLiteral("avatar_url"), QJsonValue::Null}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = BackendEnv::fromEnvironment();
        if (!m_env.isComplete())
            QSKIP("SUPABASE_URL/SUPABASE_ANON_KEY not set: run through scripts/test.sh");
        SupaTessaro::Config config;
        config.baseUrl = QUrl(m_env.url);
        config.publicKey = m_env.anonKey;
        // Keeps the sign-up session in memory only. initialize must finish before client() is used
        // below.
        config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
        auto up = await(SupaTessaro::client().auth()->signUp(
            QStringLiteral("t-") + randomText() + QStringLiteral("@example.test"), QStringLiteral("Secret-pass-1")));
        // A session is required, because every later request runs as this signed-up user.
        QVERIFY2(up.ok() && up->session, qPrintable(describe(up)));
        m_uid = up->user.id();

        auto book = await(BookTable().insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("Main")},
                                                         {QStringLiteral("description"), QJsonValue::Null},
                                                         {QStringLiteral("shared"), false},
                                                         {QStringLiteral("default"), true},
                                                         {QStringLiteral("password"), QJsonValue::Null},
                                                         {QStringLiteral("active"), true},
                                                         {QStringLiteral("user_id"), m_uid}}));
        QVERIFY2(book.ok(), qPrintable(describe(book)));
        m_bookId = book->id();
        QCOMPARE(book->name(), QStringLiteral("Main"));
        QVERIFY(book->defaultField());
        QCOMPARE(book->description(), std::nullopt);
        // shareContactAdd was not sent, so its false value comes from the row as the backend
        // stored it.
        QCOMPARE(book->shareContactAdd(), false);
        QVERIFY(!book->decodeError());
    }

    void cleanupTestCase() { SupaTessaro::resetForTesting(); }

    void writesReportAffectedRows()
    {
        auto tag = await(TagTable().insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("Work")},
                                                       {QStringLiteral("user_id"), m_uid}}));
        QVERIFY2(tag.ok(), qPrintable(describe(tag)));
        QVERIFY(tag->id() > 0);
        const qint64 id = tag->id();
        // The lambda's deduced return type is a value, so the reference that eqOrNull returns to
        // the parameter q is copied out before q goes away.
        auto byId = [id](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), id); };

        auto renamed = await(TagTable().update(QJsonObject{{QStringLiteral("name"), QStringLiteral("Job")}}, byId));
        QVERIFY2(renamed.ok(), qPrintable(describe(renamed)));
        QCOMPARE(renamed->size(), 1);
        QCOMPARE(renamed->first().name(), QStringLiteral("Job"));
        // A filter that matches nothing is a success with an empty list, not an error. The same
        // holds below for removing an id a second time.
        auto missed = await(TagTable().update(QJsonObject{{QStringLiteral("name"), QStringLiteral("X")}},
                                              [](PostgrestQuery q) { return q.eq(QStringLiteral("id"), -1); }));
        QVERIFY(missed.ok());
        QVERIFY(missed->isEmpty());

        auto removed = await(TagTable().remove(byId));
        QVERIFY(removed.ok());
        QCOMPARE(removed->size(), 1);
        auto removedAgain = await(TagTable().remove(byId));
        QVERIFY(removedAgain.ok());
        QVERIFY(removedAgain->isEmpty());
    }

    void nullSafeFilters()
    {
        const QString name = QStringLiteral("dup-") + randomText();
        auto tag = await(TagTable().insert(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("user_id"), m_uid}}));
        QVERIFY(tag.ok());
        const qint64 id = tag->id();
        // Failure gives -1, so a failed request can never pass as a count of 0.
        auto count = [&](QueryFn fn) {
            auto rows = await(TagTable().queryRows(std::move(fn)));
            return rows.ok() ? rows->size() : -1;
        };
        // The empty text still filters (nothing matches); null adds no filter.
        QCOMPARE(count([](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("name"), QString()); }), 0);
        QVERIFY(count([](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("user_id"), QJsonValue()); }) >= 1);
        // Duplicate-name check: the row being edited never counts as its own duplicate.
        QCOMPARE(count([&](PostgrestQuery q) {
                     return neqOrNull(eqOrNull(q, QStringLiteral("name"), name), QStringLiteral("id"), id);
                 }),
                 0);
        // With no id to exclude, neqOrNull adds nothing, and the unique name matches only the tag
        // just inserted.
        QCOMPARE(count([&](PostgrestQuery q) {
                     return neqOrNull(eqOrNull(q, QStringLiteral("name"), name), QStringLiteral("id"),
                                      std::optional<qint64>());
                 }),
                 1);
    }

    void contactAndListView()
    {
        auto contact = await(ContactTable().insert(contactData(QStringLiteral("Beta"), 111222333)));
        QVERIFY2(contact.ok(), qPrintable(describe(contact)));
        const qint64 id = *contact->getField<qint64>(QStringLiteral("id"));
        QCOMPARE(contact->groupId(), std::nullopt);
        QCOMPARE(contact->cid(), qint64(111222333));
        QCOMPARE(contact->email(), std::optional<QString>(QStringLiteral("a+b@x.test")));
        // "+" survives the filter.
        auto byEmail = await(ContactTable().queryRows([&](PostgrestQuery q) {
            return q.eq(QStringLiteral("email"), QStringLiteral("a+b@x.test")).eq(QStringLiteral("id"), id);
        }));
        QVERIFY(byEmail.ok());
        QCOMPARE(byEmail->size(), 1);

        auto alpha = await(ContactTable().insert(contactData(QStringLiteral("Alpha"), 5)));
        QVERIFY(alpha.ok());
        // Links two new tags to the contact "Beta". The list view then has one row per contact and
        // tag pair: Alpha has no tag, and Beta appears twice with different tag ids.
        for (const QString &t : {QStringLiteral("t1-"), QStringLiteral("t2-")}) {
            auto tag = await(TagTable().insert(QJsonObject{{QStringLiteral("name"), QString(t + randomText())},
                                                           {QStringLiteral("user_id"), m_uid}}));
            QVERIFY(tag.ok());
            auto link = await(TagContactTable().insert(QJsonObject{{QStringLiteral("tag_id"), QJsonValue(tag->id())},
                                                                   {QStringLiteral("contact_id"), id}}));
            QVERIFY2(link.ok(), qPrintable(describe(link)));
        }
        auto listed = await(ContactListViewTable().queryRows([&](PostgrestQuery q) {
            return eqOrNull(q, QStringLiteral("user_id"), m_uid)
                .eq(QStringLiteral("book_id"), m_bookId)
                .order(QStringLiteral("alias"))
                .order(QStringLiteral("id"));
        }));
        QVERIFY2(listed.ok(), qPrintable(describe(listed)));
        QVERIFY(listed->size() >= 3);
        // Ordering by alias puts Alpha first. Both Beta rows share an id, so which tag comes first
        // is not checked, only that the two differ.
        QCOMPARE(listed->at(0).alias(), std::optional<QString>(QStringLiteral("Alpha")));
        QCOMPARE(listed->at(0).tagId(), std::nullopt);
        QCOMPARE(listed->at(1).id(), std::optional<qint64>(id));
        QCOMPARE(listed->at(2).id(), std::optional<qint64>(id));
        QVERIFY(listed->at(1).tagId() && listed->at(2).tagId() && listed->at(1).tagId() != listed->at(2).tagId());
        QCOMPARE(listed->at(1).getField<bool>(QStringLiteral("hidden")), std::optional<bool>(false));

        auto tags = await(TagContactListViewTable().queryRows(
            [&](PostgrestQuery q) { return q.eq(QStringLiteral("contact_id"), id); }));
        QVERIFY(tags.ok());
        QCOMPARE(tags->size(), 2);
        QVERIFY(tags->first().name().has_value());

        // Limit 1 caps the answer at one row even though the book holds several contacts.
        auto limited = await(ContactListViewTable().queryRows(
            [&](PostgrestQuery q) { return q.eq(QStringLiteral("book_id"), m_bookId); }, 1));
        QVERIFY(limited.ok());
        QCOMPARE(limited->size(), 1);
    }

    void sessionHistoryIsLocalTime()
    {
        auto contact = await(ContactTable().insert(contactData(QStringLiteral("Hist"), 77)));
        QVERIFY(contact.ok());
        const qint64 contactId = *contact->getField<qint64>(QStringLiteral("id"));
        auto session = await(SessionTable().insert(QJsonObject{{QStringLiteral("contact_id"), contactId},
                                                               {QStringLiteral("user_id"), m_uid}}));
        QVERIFY2(session.ok(), qPrintable(describe(session)));
        auto history = await(SessionListViewTable().queryRows([&](PostgrestQuery q) {
            // order(column, false) sorts "added" descending. The new user has only this one
            // session, so one row is expected.
            return eqOrNull(q, QStringLiteral("user_id"), m_uid).order(QStringLiteral("added"), false);
        }));
        QVERIFY(history.ok());
        QCOMPARE(history->size(), 1);
        QCOMPARE(history->first().alias(), std::optional<QString>(QStringLiteral("Hist")));
        const auto added = history->first().added();
        QVERIFY(added.has_value());
        // The getter returns local time, and the stored instant must lie within a minute of now.
        QCOMPARE(added->timeSpec(), Qt::LocalTime);
        QVERIFY(qAbs(added->secsTo(QDateTime::currentDateTime())) < 60);
    }

    void ownUserRow()
    {
        // Filtering by the signed-up user's id must give exactly one row, its own.
        auto users = await(UserTable().queryRows([&](PostgrestQuery q) { return q.eq(QStringLiteral("id"), m_uid); }));
        QVERIFY2(users.ok(), qPrintable(describe(users)));
        QCOMPARE(users->size(), 1);
        QCOMPARE(users->first().id(), m_uid);
        QCOMPARE(users->first().connectionUrlPrefix(), QString());
    }

    void wrongKindFailsTheQuery()
    {
        // Inserts a tag so that at least one row exists to fail decoding.
        auto tag = await(TagTable().insert(QJsonObject{{QStringLiteral("name"), QString(QStringLiteral("k-") + randomText())},
                                                       {QStringLiteral("user_id"), m_uid}}));
        QVERIFY(tag.ok());
        auto rows = await(WrongTagTable().queryRows([](PostgrestQuery q) { return q; }));
        // One bad row fails the whole query: no partial list comes back, and the error names the
        // "name" column.
        QVERIFY(!rows.ok());
        QCOMPARE(rows.error().kind, supabase::ErrorKind::Decode);
        QVERIFY(rows.error().message.contains(QStringLiteral("\"name\"")));
    }

    void refusedWriteIsTheBackendError()
    {
        // Another account's id as owner: refused by row-level security.
        auto r = await(TagTable().insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")},
                                                     {QStringLiteral("user_id"), QStringLiteral("00000000-0000-0000-0000-000000000001")}}));
        // The refusal comes back as the backend's own Database error with its code, not as a
        // Decode error.
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, supabase::ErrorKind::Database);
        QVERIFY(!r.error().code.isEmpty());
    }

    void pagingBeyondOneThousandRows()
    {
        // Needs direct database access to insert many rows quickly.
        if (m_env.databaseUrl.isEmpty())
            QSKIP("DATABASE_URL not set");
        auto book = await(BookTable().insert(QJsonObject{{QStringLiteral("name"), QStringLiteral("Big")},
                                                         {QStringLiteral("user_id"), m_uid}}));
        QVERIFY2(book.ok(), qPrintable(describe(book)));
        // Inserts 1500 contacts through psql, all with one alias, so ordering by alias alone is
        // not total. Past 1000 rows the query must page, and pages stay consistent only through
        // the table's stableOrder columns.
        sql(m_env.databaseUrl, QStringLiteral("insert into public.contact (cid, alias, book_id) "
                                              "select g, 'same alias', %1 from generate_series(1, 1500) g")
                                   .arg(book->id()));
        auto rows = await(ContactListViewTable().queryRows([&](PostgrestQuery q) {
            return eqOrNull(q, QStringLiteral("user_id"), m_uid).eq(QStringLiteral("book_id"), book->id())
                .order(QStringLiteral("alias"));
        }));
        QVERIFY2(rows.ok(), qPrintable(describe(rows)));
        QCOMPARE(rows->size(), 1500);
        QSet<qint64> cids;
        // A missing cid collapses to -1. Since generate_series gave cids 1 to 1500, 1500 distinct
        // values among 1500 rows shows that no row was duplicated or skipped across a page
        // boundary.
        for (const auto &r : *rows)
            cids.insert(r.cid().value_or(-1));
        QCOMPARE(cids.size(), 1500);
    }
};

QTEST_GUILESS_MAIN(SupabaseTableTest)
#include "supabase_table_test.moc"
