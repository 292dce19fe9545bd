// Prints the figures of the contact import with a file of 10,000 contacts, none
// of which the user has yet, into a book that already holds 10,000 others:
//  1. the file check, through the screen: from the pick button's press (the
//     file picked by script) to the count and the file name shown;
//  2. from the Import press to the count shown: the item checks, the duplicate
//     query for the whole file, the one write and the snack bar with the count:
//     goal < 3 s.
// Needs SUPABASE_URL, SUPABASE_ANON_KEY, DATABASE_URL, IMPORT_URL and IMPORT_TOKEN.

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/api_requests/api_calls.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/supa_tessaro.h"
#include "contact_import_page/contact_import_logic.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "contact_import_page/contact_import_run.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

#include <supabase/session_storage.h>

#include "common/bench_sql.h"
#include "common/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Five rounds give an odd count, so median() below takes the third of the five sorted times.
constexpr int kRounds = 5;
// The seeded book and each imported file hold this many contacts.
constexpr int kContacts = 10'000;

using benchsupport::sql;

// A CSV file of kContacts new connection IDs from first on.
QByteArray csvFile(qint64 first)
{
    // The description field is quoted because it holds a comma, so each row makes the file check
    // parse a quoted field rather than split on every comma.
    QByteArray csv("cid,name,description\n");
    // Connection IDs run from first to first + 9,999; with first = 200,000,000 that is 200,000,000
    // to 200,009,999, clear of the seeded 100,000,001 to 100,010,000.
    for (int i = 0; i < kContacts; ++i)
        csv += QByteArray::number(first + i) + ",Imported contact " + QByteArray::number(i) +
               ",\"Line one, with a comma\"\n";
    return csv;
}

struct Round
{
    // Milliseconds from the pick button's click to the page's fileChecked signal.
    double checkMs = 0;
    // Run outside the page, so it shows how much of importMs the query alone could take.
    double duplicateQueryMs = 0;  // the query alone, run once before the import
    // Milliseconds from the Import click until the snack bar shows the added-count text.
    double importMs = 0;
    // The added count the page's finished run reports, printed beside the times.
    qint64 added = 0;
};

// Takes the list by value, so sorting leaves the caller's order alone; with an even count it picks
// the upper middle value, and it needs at least one value.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Pumps the event loop in slices of up to 5 ms so network replies and signals reach the page, and
// stops the whole bench with qFatal after 120 s.
template <typename Condition>
void spinUntil(Condition done, const char *what)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > 120'000)
            qFatal("timed out waiting for %s", what);
    }
}

// One file through the screen: the pick button, then the Import button.
Round runRound(qint64 bookId, qint64 firstCid, ScriptedFilePicker *picker)
{
    Round r;
    // A new page each round, so no file, check or run carries over from the last one.
    ContactImportPageWidget page;
    page.resize(1000, 800);
    page.show();
    // The book drop-down exists only once the books have loaded; setting the value before that
    // would have no control to set.
    spinUntil([&] { return page.bookDropDown() != nullptr; }, "the books");
    page.model()->bookDropDownValueController->setValue(bookId);

    // Queued before the click, so the scripted picker hands this file over when the pick button
    // asks for one.
    picker->next(PickedFile{QStringLiteral("kontakty.csv"), csvFile(firstCid)});
    QElapsedTimer t;
    bool checked = false;
    // Connected before the click so the signal cannot be missed; the page owns the connection, and
    // it ends with the page.
    QObject::connect(&page, &ContactImportPageWidget::fileChecked, &page, [&] { checked = true; });
    t.start();
    QTest::mouseClick(page.pickButton(), Qt::LeftButton);
    spinUntil([&] { return checked; }, "the file check");
    r.checkMs = double(t.nsecsElapsed()) / 1e6;
    // Every round must get all 10,000 items accepted, or the timings would measure a smaller or
    // failed import.
    if (page.lastCheck() != FileCheckEnd::Accepted || page.model()->acceptedFile->items.size() != kContacts)
        qFatal("the endpoint did not accept the file");

    // The duplicate query on its own, as the run asks it.
    const auto check = contactimport::checkItems(page.model()->acceptedFile->items);
    const QJsonArray cids = contactimport::cidList(check.items);
    const QString uid = currentUserUid();
    t.restart();
    // waitFor blocks this thread until the query ends; the filter restricts rows to this user and
    // to the file's IDs.
    const auto rows = QCoro::waitFor(ContactListViewTable().queryRows([uid, cids](PostgrestQuery q) {
        eqOrNull(q, QStringLiteral("user_id"), QJsonValue(uid));
        return q.in(QStringLiteral("cid"), cids);
    }));
    r.duplicateQueryMs = double(t.nsecsElapsed()) / 1e6;
    // Every ID in the file is new, so any row found means the rounds overlap the seeded or earlier
    // data.
    if (!rows || !rows->isEmpty())
        qFatal("duplicate query failed or found rows");

    // The press: from here until the count is on show.
    TzSnackBarHost::resetForTesting();
    // Made before the timer starts, so it is not timed.
    const QString countText = contactimport::addedCountText(kContacts);
    t.restart();
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    spinUntil([&] {
        const auto &shown = TzSnackBarHost::instance().current();
        return shown && shown->text == countText;
    }, "the count");
    r.importMs = double(t.nsecsElapsed()) / 1e6;
    // The count can show before the run's result is stored, so this waits again before reading
    // added.
    spinUntil([&] { return page.lastRun().has_value(); }, "the end of the run");
    r.added = page.lastRun()->added;
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is already set, so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Unbuffered, so each round's line appears as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString url = env.value(QStringLiteral("SUPABASE_URL"));
    const QString key = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
    const QString db = env.value(QStringLiteral("DATABASE_URL"));
    if (url.isEmpty() || key.isEmpty() || db.isEmpty() || env.value(QStringLiteral("IMPORT_URL")).isEmpty()) {
        std::printf("skipped: SUPABASE_URL, SUPABASE_ANON_KEY, DATABASE_URL and IMPORT_URL are needed\n");
        // Exits with 0, so a missing backend counts as skipped rather than failed.
        return 0;
    }
    std::printf("at the start: %s\n", benchsupport::loadText().c_str());
    loadBundledFonts();
    applyTheme(ThemeMode::Light);

    SupaTessaro::Config config;
    config.baseUrl = QUrl(url);
    config.publicKey = key;
    // Kept in memory, so the bench's session is not stored between runs.
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
    // A random base-36 suffix gives each run its own account.
    const QString email = QStringLiteral("bench-") + QString::number(QRandomGenerator::global()->generate64(), 36) +
                          QStringLiteral("@example.test");
    const auto up = QCoro::waitFor(authManager().createAccountWithEmail(email, QStringLiteral("Bench-pass-1")));
    if (!up.ok() || currentUserUid().isEmpty())
        qFatal("sign-up failed");
    const QString uid = currentUserUid();
    // One statement creates the default book and its 10,000 contacts; PostgreSQL runs the
    // data-modifying c clause even though the final select only reads the book's id.
    const qint64 bookId = sql(db, QStringLiteral(
                                      "with b as (insert into public.book (user_id, name, \"default\") values ('%1', "
                                      "'Bench', true) returning id),"
                                      " c as (insert into public.contact (cid, alias, book_id)"
                                      "       select 100000000 + g, 'Contact ' || g, b.id"
                                      "       from b, generate_series(1, %2) g returning 1)"
                                      " select id from b")
                                      .arg(uid)
                                      .arg(kContacts))
                              .toLongLong();
    // Gives the planner statistics on the fresh rows before the duplicate query is timed.
    sql(db, QStringLiteral("analyze public.contact"));
    std::printf("seeded %d contacts for %s\n", kContacts, qPrintable(email));

    ScopedScriptedDialogs dialogs;  // no prompt is expected; one would be dismissed
    auto pickerHolder = std::make_unique<ScriptedFilePicker>();
    ScriptedFilePicker *picker = pickerHolder.get();
    // FilePicker takes ownership; the raw pointer stays valid for queuing each round's file.
    FilePicker::install(std::move(pickerHolder));
    QList<Round> rounds;
    for (int i = 0; i < kRounds; ++i) {
        // Round i starts at 200,000,000 + i × 10,000, so round 3 (i = 2) starts at 200,020,000 and
        // no two rounds share an ID.
        const qint64 first = 200'000'000 + qint64(i) * kContacts;
        rounds.append(runRound(bookId, first, picker));
        const Round &r = rounds.last();
        std::printf("  round %d: check %.0f ms; Import press to count shown %.0f ms (%lld added; the duplicate "
                    "query alone %.0f ms)\n",
                    i + 1, r.checkMs, r.importMs, qint64(r.added), r.duplicateQueryMs);
        // A prompt during a round would mean the import found something to ask about, and the
        // timing would include it.
        if (!dialogs.service().asked().isEmpty())
            qFatal("a prompt was asked");
    }
    QList<double> checks, imports, queries;
    for (const Round &r : rounds) {
        checks.append(r.checkMs);
        imports.append(r.importMs);
        queries.append(r.duplicateQueryMs);
    }
    std::printf("file check of %d contacts: min %.0f ms, median %.0f ms\n", kContacts,
                *std::min_element(checks.begin(), checks.end()), median(checks));
    std::printf("Import press to count shown: min %.0f ms, median %.0f ms, max %.0f ms  (goal < 3000 ms)\n",
                *std::min_element(imports.begin(), imports.end()), median(imports),
                *std::max_element(imports.begin(), imports.end()));
    std::printf("of which the duplicate query: median %.0f ms\n", median(queries));
    std::printf("at the end: %s\n", benchsupport::loadText().c_str());

    // Leaves the local backend as it was.
    sql(db, QStringLiteral("delete from public.contact c using public.book b where c.book_id = b.id and b.user_id = '%1';"
                           "delete from auth.users where id = '%1'")
                .arg(uid),
        false);
    return 0;
}
