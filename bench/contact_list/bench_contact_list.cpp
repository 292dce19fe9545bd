// Prints the contact list's figures with 10,000 contacts of one user, each with
// two tags (20,000 rows of "contact_list_view"), seeded through DATABASE_URL:
//  1. from the start of the contact query to the list shown (rows accepted, the
//     view laid out and painted): goal < 300 ms;
//  2. the search refilter after the debounce: goal < 5 ms;
//  3. scrolling: how many rows each frame paints against how many are visible;
//  4. memory of the loaded list above the empty window: goal < 60 MB;
//  5. what the openings leave behind: the heap in use before each query, which
//     must not grow from one opening to the next.
// Needs SUPABASE_URL, SUPABASE_ANON_KEY and DATABASE_URL.
//
//   bench_contact_list [--contacts N] [--other-accounts M] [--openings K]
//
// --contacts N seeds N contacts instead of 10,000. The tables are first aged
// as a long-lived database's are (see benchsupport::ageTablesSql).
//
// --other-accounts N first fills the tables with N further accounts of the same
// size; --openings N opens the list N times (5 when not given). Every figure is
// printed with the machine's load average at the time.

#include "app_state.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "common/bench_sql.h"
#include "common/bench_support.h"
#include "contact_list_page/contact_item_delegate.h"
#include "contact_list_page/contact_list_page_model.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/contact_list_view.h"
#include "tessaro/theme/fonts.h"
#include "tessaro/theme/tessaro_theme.h"

#include <supabase/session_storage.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScrollBar>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kOpenings = 5;

// The value of "--openings N" (kOpenings when not given).
int openingsOption(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--openings") == 0)
            return std::max(2, std::atoi(argv[i + 1]));
    return kOpenings;
}

using benchsupport::sql;

// Resident memory of this process, in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Heap in use by this process (malloc's arenas and its own mappings), in MB: unlike
// the resident set, it does not depend on how the freed memory lies in the arenas.
double heapInUseMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void settle(int ms = 0)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

struct Opening
{
    double queryToShownMs = 0;
    double queryAnsweredMs = 0;  // of which the backend's answer (all pages, decoded)
    double rssEmptyMb = 0;
    double rssLoadedMb = 0;
    double heapEmptyMb = 0;
    int rows = 0;
};

// One opening of the screen: a new page, as every opening is.
Opening openOnce(QWidget *window)
{
    Opening o;
    auto *page = new ContactListPageWidget(window);
    page->resize(window->size());
    QElapsedTimer clock;
    bool shown = false;
    QObject::connect(page, &ContactListPageWidget::contactQueryStarted, page, [&] {
        malloc_trim(0);
        o.rssEmptyMb = residentMb();
        o.heapEmptyMb = heapInUseMb();
        clock.start();
    });
    QObject::connect(page, &ContactListPageWidget::contactRowsArrived, page,
                     [&](int) { o.queryAnsweredMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(page, &ContactListPageWidget::contactsShown, page, [&](int count) {
        // Shown: the view has laid the rows out and painted the visible ones.
        page->listView()->doItemsLayout();
        page->listView()->viewport()->repaint();
        o.queryToShownMs = clock.nsecsElapsed() / 1e6;
        o.rows = count;
        shown = true;
    });
    page->show();
    while (!page->hasFinishedLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!shown)
        qFatal("the list was not shown");
    settle(50);
    malloc_trim(0);
    o.rssLoadedMb = residentMb();
    delete page;
    settle(20);
    return o;
}

void benchSearch(ContactListPageWidget *page)
{
    const char *queries[] = {"contact 1", "contact 12", "contact 123", "9", "no such contact", ""};
    double worst = 0;
    for (const char *q : queries) {
        QElapsedTimer t;
        t.start();
        page->model().search.setSearchText(QString::fromLatin1(q));
        const double ms = t.nsecsElapsed() / 1e6;
        QElapsedTimer paint;
        paint.start();
        page->listView()->doItemsLayout();
        page->listView()->viewport()->repaint();
        const double paintMs = paint.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        std::printf("  refilter \"%s\": %6d rows shown, refilter %5.2f ms, then layout + paint %5.2f ms\n", q,
                    page->model().search.rowCount(), ms, paintMs);
    }
    std::printf("search refilter after the debounce: worst %.2f ms  (%s; goal < 5 ms)\n", worst,
                benchsupport::loadText().c_str());
}

void benchScroll(ContactListPageWidget *page, ViewType view, const char *name)
{
    TzAppState::instance().viewType = view;
    page->refreshFromModel();
    ContactListView *list = page->listView();
    list->doItemsLayout();
    settle(20);
    QScrollBar *bar = list->verticalScrollBar();
    auto *delegate = list->itemDelegate();
    const int frames = 40;
    int maxPerFrame = 0;
    long total = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i) {
        delegate->resetPaintCount();
        bar->setValue(bar->maximum() * i / frames);
        list->viewport()->repaint();
        maxPerFrame = std::max(maxPerFrame, delegate->paintCount());
        total += delegate->paintCount();
    }
    const double ms = t.nsecsElapsed() / 1e6 / frames;
    const QSize item = delegate->sizeHint({}, {});
    const int perRow = view == ViewType::grid
                           ? std::max(1, list->viewport()->width() / (item.width() + ContactListView::kTileGap))
                           : 1;
    const int visible = (list->viewport()->height() / (item.height() + (view == ViewType::list ? 0 : 8)) + 2) * perRow;
    std::printf("scroll %-10s: %d frames over %d rows, painted per frame max %d, mean %.1f "
                "(about %d fit the %d px viewport), %.2f ms per frame (%s)\n",
                name, frames, page->model().search.rowCount(), maxPerFrame, double(total) / frames, visible,
                list->viewport()->height(), ms, benchsupport::loadText().c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const auto env = QProcessEnvironment::systemEnvironment();
    const QString url = env.value(QStringLiteral("SUPABASE_URL"));
    const QString key = env.value(QStringLiteral("SUPABASE_ANON_KEY"));
    const QString db = env.value(QStringLiteral("DATABASE_URL"));
    if (url.isEmpty() || key.isEmpty() || db.isEmpty()) {
        std::printf("skipped: SUPABASE_URL, SUPABASE_ANON_KEY and DATABASE_URL are needed\n");
        return 0;
    }
    loadBundledFonts();
    applyTheme(ThemeMode::Light);

    SupaTessaro::Config config;
    config.baseUrl = QUrl(url);
    config.publicKey = key;
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    QCoro::waitFor(SupaTessaro::initialize(std::move(config)));
    const QString email = QStringLiteral("bench-") + QString::number(QRandomGenerator::global()->generate64(), 36) +
                          QStringLiteral("@example.test");
    const auto up = QCoro::waitFor(authManager().createAccountWithEmail(email, QStringLiteral("Bench-pass-1")));
    if (!up.ok() || currentUserUid().isEmpty())
        qFatal("sign-up failed");
    const QString uid = currentUserUid();
    int contacts = 10'000;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--contacts") == 0)
            contacts = std::max(1, std::atoi(argv[i + 1]));
    const std::string filler = benchsupport::fillerTag();
    sql(db, QString::fromStdString(benchsupport::ageTablesSql(filler)));
    sql(db, QStringLiteral(
                "with b as (insert into public.book (user_id, name, \"default\") values ('%1', 'Bench', true) returning id),"
                " t as (insert into public.tag (user_id, name) values ('%1', 'one'), ('%1', 'two') returning id),"
                " c as (insert into public.contact (cid, alias, book_id, avatar_url)"
                "       select 100000000 + g, 'Contact ' || g, b.id, '%2/storage/v1/object/public/avatar/img/default.png'"
                "       from b, generate_series(1, %3) g returning id)"
                " insert into public.tag_contact (tag_id, contact_id) select t.id, c.id from t, c")
                .arg(uid, url)
                .arg(contacts));
    const int otherAccounts = benchsupport::otherAccountsOption(argc, argv);
    if (otherAccounts > 0)
        sql(db, QString::fromStdString(benchsupport::fillAccountsSql(
                    otherAccounts, filler, url.toStdString() + "/storage/v1/object/public/avatar/img/default.png")));
    sql(db, QString::fromLatin1(benchsupport::settleTablesSql()));
    std::printf("aged the tables; seeded %d contacts with 2 tags each for %s; further accounts of 10,000 contacts: %d\n",
                contacts, qPrintable(email), otherAccounts);

    QWidget window;
    window.resize(1280, 800);
    window.show();
    settle(100);

    QList<Opening> openings;
    const int openingCount = openingsOption(argc, argv);
    for (int i = 0; i < openingCount; ++i) {
        openings.append(openOnce(&window));
        const Opening &o = openings.last();
        std::printf("  opening %d: %d contacts shown, query start to list shown %.0f ms (answer complete after "
                    "%.0f ms, sorting out, layout and paint %.0f ms), memory %.1f MB empty -> %.1f MB loaded, heap in use "
                    "before the query %.2f MB (%s)\n",
                    i + 1, o.rows, o.queryToShownMs, o.queryAnsweredMs, o.queryToShownMs - o.queryAnsweredMs,
                    o.rssEmptyMb, o.rssLoadedMb, o.heapEmptyMb, benchsupport::loadText().c_str());
    }
    QList<double> times;
    for (const auto &o : openings)
        times.append(o.queryToShownMs);
    std::sort(times.begin(), times.end());
    std::printf("query start to list shown: min %.0f ms, median %.0f ms  (%s; goal < 300 ms)\n", times.first(),
                times[times.size() / 2], benchsupport::loadText().c_str());
    const Opening &last = openings.last();
    std::printf("memory of the loaded list above the empty window: %.1f MB  (goal < 60 MB)\n",
                last.rssLoadedMb - last.rssEmptyMb);
    // What a closed list leaves behind: the first opening fills the caches that
    // are meant to stay (fonts, styles, the picture), so growth counts from the
    // second one; the heap in use does not grow with the number of openings.
    const Opening &second = openings[1];
    const double steps = double(openings.size() - 2);
    std::printf("idle memory over %lld openings: resident %.1f -> %.1f MB, heap in use from the second opening "
                "%.2f -> %.2f MB (%+.3f MB per opening; goal: no growth)\n",
                qlonglong(openings.size()), openings.first().rssEmptyMb, last.rssEmptyMb, second.heapEmptyMb,
                last.heapEmptyMb, steps > 0 ? (last.heapEmptyMb - second.heapEmptyMb) / steps : 0.0);

    // One page kept open for the search and the scrolling.
    auto *page = new ContactListPageWidget(&window);
    page->resize(window.size());
    page->show();
    while (!page->hasFinishedLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(50);
    benchSearch(page);
    benchScroll(page, ViewType::card, "cards");
    benchScroll(page, ViewType::list, "list");
    benchScroll(page, ViewType::grid, "thumbnails");
    delete page;

    // Leaves the local backend as it was.
    if (otherAccounts > 0)
        sql(db, QString::fromStdString(benchsupport::removeAccountsSql(filler)), false);
    sql(db, QStringLiteral("delete from public.contact c using public.book b where c.book_id = b.id and b.user_id = '%1';"
                           "delete from auth.users where id = '%1'")
                .arg(uid),
        false);
    return 0;
}
