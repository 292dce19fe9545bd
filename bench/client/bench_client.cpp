// Prints how long the client takes to
//  1. decode 20,000 "contact_list_view" rows into ContactListViewRow (the work
//     queryRows does once the answer's bytes are in): goal < 30 ms;
//  2. fetch the whole contact list of one account of N contacts with 2 tags
//     each (2N rows, paged as the server allows) from the local backend with
//     the contact list's own query, and for comparison the database's time for
//     the same rows in one statement (its floor).
// Part 2 needs SUPABASE_URL, SUPABASE_ANON_KEY and DATABASE_URL (scripts/test.sh
// or a sourced DATA_DIR/env); without them only part 1 runs.
//
//   bench_client [--contacts N]... [--other-accounts M [--keep-accounts]]
//
// --contacts N (repeatable, default 10000) gives the sizes, measured one after
// the other in one run; the last line of each size is
// "whole fetch N contacts: min X ms, median Y ms". Before it come the first
// page alone (1000 rows, what a hosted project answers at most; through the
// client and in the database) and the whole
// fetch against the database's floor; after the last size, each size's median
// against the first size's. --other-accounts M first
// fills the tables with M further accounts of 10,000 contacts; with
// --keep-accounts they stay for the next run with the flag, which reuses them.
// Every figure is printed with the machine's load average at the time.

#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/supa_tessaro.h"
#include "common/bench_sql.h"
#include "common/bench_support.h"

#include <supabase/session_storage.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRuns = 7;

QByteArray syntheticRows(int count)
{
    // The shape the database writes: every column, uuid and text values quoted.
    QByteArray out = "[";
    out.reserve(count * 230);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ", \n ";
        const int contact = i / 2;
        out += "{\"id\":" + QByteArray::number(100000 + contact) + ",\"cid\":" + QByteArray::number(123456789 + contact) +
               ",\"alias\":\"Contact number " + QByteArray::number(contact) +
               "\",\"avatar_url\":\"http://127.0.0.1:54321/storage/v1/object/public/avatar/img/default.png\"" +
               ",\"book_id\":42,\"group_id\":" + (contact % 3 ? QByteArray::number(7) : QByteArray("null")) +
               ",\"tag_id\":" + QByteArray::number(500 + i % 2) + ",\"favourite\":" + (contact % 5 ? "false" : "true") +
               ",\"hidden\":false,\"active\":true,\"user_id\":\"6f1c0e2a-1b2c-4d5e-8f90-123456789abc\"}";
    }
    out += "]";
    return out;
}

// What queryRows does with an answer: parse, check the declared columns, wrap.
QList<ContactListViewRow> decode(const QByteArray &body)
{
    auto answer = supabase::decodeRows(body);
    if (!answer)
        qFatal("decode failed: %s", qPrintable(answer.error().toString()));
    if (auto err = tabledetail::firstInvalidRow(ContactListViewRow().columnSpecs(), *answer))
        qFatal("decode failed: %s", qPrintable(err->toString()));
    QList<ContactListViewRow> rows;
    rows.reserve(answer->size());
    for (auto &r : *answer)
        rows.emplace_back(std::move(r));
    return rows;
}

// Qt's own JSON reader on the same text (parsing only), for comparison.
qsizetype parseWithQJsonDocument(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).array().size();
}

struct Stats
{
    double min, median;
};

template <typename Fn>
Stats measure(Fn &&fn)
{
    QList<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        ms.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.first(), ms[ms.size() / 2]};
}

void print(const char *what, Stats s, double goal)
{
    std::printf("%-58s min %7.1f ms  median %7.1f ms  (%s; goal < %.0f ms)\n", what, s.min, s.median,
                benchsupport::loadText().c_str(), goal);
}

using benchsupport::sql;

void benchDecode()
{
    const QByteArray body = syntheticRows(20'000);
    std::printf("decode: %d rows, %.1f MB of JSON\n", 20'000, body.size() / 1e6);
    qint64 sink = 0;
    print("decode 20,000 contact_list_view rows", measure([&] { sink += decode(body).size(); }), 30);
    print("(for comparison: QJsonDocument::fromJson alone)", measure([&] { sink += parseWithQJsonDocument(body); }), 30);
    print("decode + read every getter of 20,000 rows", measure([&] {
              for (const auto &r : decode(body))
                  sink += r.id().value_or(0) + r.alias()->size() + r.tagId().value_or(0) + r.favourite().value_or(false);
          }),
          30);
    if (sink == 42)
        std::printf(" ");
}

// The sizes of "--contacts N" (repeatable); 10,000 when none is given.
std::vector<int> contactSizes(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--contacts") == 0)
            sizes.push_back(std::max(1, std::atoi(argv[i + 1])));
    if (sizes.empty())
        sizes.push_back(10'000);
    return sizes;
}

// The contact list's query, as the loader sends it.
QCoro::Task<supabase::Result<QList<ContactListViewRow>>> contactListQuery(QString uid)
{
    return ContactListViewTable().queryRows(ContactListViewTable::listQuery(uid, true, true));
}

// The database's own times (planning and execution) of a read of the list as
// the viewer, wrapped as the gateway wraps its reads (one JSON array), `runs`
// times in one session after a first run that warms its caches, as a pooled
// connection of the gateway has them; sorted.
QList<double> statementMs(const QString &db, const QString &uid, const QString &tail, int runs)
{
    QString script = QStringLiteral("begin; set local role authenticated;"
                                    " select set_config('request.jwt.claims', '{\"sub\":\"%1\",\"role\":\"authenticated\"}', true);")
                         .arg(uid);
    for (int i = 0; i <= runs; ++i)
        script += QStringLiteral(" explain (analyze, timing off, summary on)"
                                 " select coalesce(json_agg(t), '[]') from (select * from public.contact_list_view"
                                 "  where user_id = '%1' order by sort_key, alias, id, tag_id%2) t;")
                      .arg(uid, tail);
    const QString plan = sql(db, script + QStringLiteral(" commit;"));
    QList<double> ms;
    double planning = 0;
    for (const QString &line : plan.split(u'\n')) {
        const double value = line.mid(line.indexOf(u':') + 1).remove(QStringLiteral("ms")).trimmed().toDouble();
        if (line.contains(QStringLiteral("Planning Time")))
            planning = value;
        else if (line.contains(QStringLiteral("Execution Time")))
            ms.append(planning + value);
    }
    if (!ms.isEmpty())
        ms.removeFirst();
    std::sort(ms.begin(), ms.end());
    return ms;
}

// The first page of the same query as one request of 1000 rows.
QCoro::Task<supabase::Result<QList<ContactListViewRow>>> firstPageQuery(QString uid)
{
    return ContactListViewTable().queryRows(ContactListViewTable::listQuery(uid, true, true), 1000);
}

// The median of the whole fetch of one size.
double fetchOneSize(const QString &db, const QString &uid, int contacts)
{
    // N contacts in one book, each with the same 2 tags.
    sql(db, QStringLiteral(
                "with b as (insert into public.book (user_id, name, \"default\") values ('%1', 'Bench', false) returning id),"
                " t as (insert into public.tag (user_id, name) values ('%1', 'one'), ('%1', 'two') returning id),"
                " c as (insert into public.contact (cid, alias, book_id, avatar_url)"
                "       select 100000000 + g, 'Contact ' || g, b.id,"
                "              'http://127.0.0.1:54321/storage/v1/object/public/avatar/img/default.png'"
                "       from b, generate_series(1, %2) g returning id)"
                " insert into public.tag_contact (tag_id, contact_id) select t.id, c.id from t, c")
                .arg(uid)
                .arg(contacts));
    sql(db, QString::fromLatin1(benchsupport::settleTablesSql()), true, -1);
    const QList<double> floors = statementMs(db, uid, QString(), 3);
    std::printf("one statement for the same rows (database only): min %.1f ms  (%s)\n", floors.first(),
                benchsupport::loadText().c_str());
    const Stats first = measure([&] {
        auto rows = QCoro::waitFor(firstPageQuery(uid));
        if (!rows.ok() || rows->isEmpty())
            qFatal("first page failed");
    });
    std::printf("first page (1000 rows): min %.1f ms, median %.1f ms  (%s)\n", first.min, first.median,
                benchsupport::loadText().c_str());
    const QList<double> firstInDb = statementMs(db, uid, QStringLiteral(" limit 1000"), 9);
    std::printf("first page in the database (1000 rows): min %.1f ms, median %.1f ms  (%s)\n", firstInDb.first(),
                firstInDb[firstInDb.size() / 2], benchsupport::loadText().c_str());
    qsizetype count = 0;
    const Stats s = measure([&] {
        auto rows = QCoro::waitFor(contactListQuery(uid));
        if (!rows.ok())
            qFatal("fetch failed: %s", qPrintable(rows.error().toString()));
        count = rows->size();
    });
    std::printf("whole fetch: %lld rows (%s)\n", static_cast<long long>(count), benchsupport::loadText().c_str());
    std::printf("whole fetch against one statement: min %.2fx, median %.2fx\n", s.min / floors.first(),
                s.median / floors.first());
    std::printf("whole fetch %d contacts: min %.1f ms, median %.1f ms\n", contacts, s.min, s.median);
    sql(db, QStringLiteral("delete from public.contact c using public.book b where c.book_id = b.id and b.user_id = '%1';"
                           "delete from public.tag where user_id = '%1'; delete from public.book where user_id = '%1'")
                .arg(uid));
    return s.median;
}

void benchFetch(int otherAccounts, bool keep, const std::vector<int> &sizes)
{
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString url = env.value(QStringLiteral("SUPABASE_URL"));
    const QString key = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
    const QString db = env.value(QStringLiteral("DATABASE_URL"));
    if (url.isEmpty() || key.isEmpty() || db.isEmpty()) {
        std::printf("whole fetch: skipped (SUPABASE_URL, SUPABASE_ANON_KEY, DATABASE_URL not set)\n");
        return;
    }
    SupaTessaro::Config config;
    config.baseUrl = QUrl(url);
    config.publicKey = key;
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
    const QString email = QStringLiteral("bench-") + QString::number(QRandomGenerator::global()->generate64(), 36) +
                          QStringLiteral("@example.test");
    auto up = QCoro::waitFor(SupaTessaro::client().auth()->signUp(email, QStringLiteral("Bench-pass-1")));
    if (!up.ok() || !up->session)
        qFatal("sign-up failed");
    const QString uid = up->user.id();
    const std::string filler = keep ? benchsupport::keptTag() : benchsupport::fillerTag();
    const int kept = keep ? sql(db, QString::fromStdString(benchsupport::countAccountsSql(filler))).toInt() : 0;
    if (kept == 0) {
        // Kept accounts were seeded into tables aged then; they are aged only once.
        QElapsedTimer age;
        age.start();
        sql(db, QString::fromStdString(benchsupport::ageTablesSql(filler)), true, -1);
        std::printf("aged the tables (200,000 contacts added and removed) in %.1f s\n", age.elapsed() / 1000.0);
    }
    if (otherAccounts > kept) {
        QElapsedTimer fill;
        fill.start();
        sql(db, QString::fromStdString(benchsupport::fillAccountsSql(
                    otherAccounts - kept, filler, "http://127.0.0.1:54321/storage/v1/object/public/avatar/img/default.png",
                    kept + 1)),
            true, -1);
        std::printf("filled the tables with %d further accounts of 10,000 contacts x 2 tags in %.1f s\n",
                    otherAccounts - kept, fill.elapsed() / 1000.0);
    }
    std::printf("further accounts of 10,000 contacts in the tables: %d%s\n", std::max(otherAccounts, kept),
                kept > 0 ? " (kept from an earlier run)" : "");
    std::vector<double> medians;
    for (const int contacts : sizes)
        medians.push_back(fetchOneSize(db, uid, contacts));
    for (std::size_t i = 1; i < sizes.size(); ++i)
        std::printf("whole fetch %d against %d contacts (medians): %.2fx\n", sizes[i], sizes[0],
                    medians[i] / medians[0]);
    // Leaves the local backend as it was (the accounts and everything they own).
    if (otherAccounts > 0 && !keep)
        sql(db, QString::fromStdString(benchsupport::removeAccountsSql(filler)), false, -1);
    sql(db, QStringLiteral("delete from auth.users where id = '%1'").arg(uid), false);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    benchDecode();
    benchFetch(benchsupport::otherAccountsOption(argc, argv), benchsupport::keepAccountsOption(argc, argv),
               contactSizes(argc, argv));
    return 0;
}
