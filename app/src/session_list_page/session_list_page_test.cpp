/*
 * Qt Test cases for the connection history: the time and alias texts, the list of a signed-in
 * user, an empty list and the spinner before any answer. initTestCase fixes the time zone to UTC
 * and starts the backend if it can. Cases that need it check with REQUIRE_BACKEND, so the text
 * cases also run without one. cleanup signs out and sets English again after each case. The seed
 * helper writes a book, a contact and its connections straight through SQL.
 */
#include "app_harness.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "my_app.h"
#include "session_list_page/session_list_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_spinner.h"
#include "test_support.h"

#include <QTest>

#include <ctime>

using namespace testsupport;

class SessionListPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Fixed zone, so the expected texts do not depend on the machine.
        qputenv("TZ", "UTC");
        // tzset makes the C library read the new TZ; without it the earlier zone would still
        // apply.
        tzset();
        // Cases that need no backend run without one.
        startBackend();
    }
    void cleanupTestCase() { tearDown(); }
    void init() { resetAppState(); }
    void cleanup()
    {
        if (loggedIn())
            signOut();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void timeTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDateTime march(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC);
        const QDateTime may(QDate(2025, 5, 21), QTime(9, 3), Qt::UTC);
        QTest::newRow("en March") << QStringLiteral("en") << march << QStringLiteral("Mar 5, 2026 14:07");
        QTest::newRow("pl March") << QStringLiteral("pl") << march << QStringLiteral("5 mar 2026 14:07");
        // The hour always has two digits ("09"), in both locales.
        QTest::newRow("en May") << QStringLiteral("en") << may << QStringLiteral("May 21, 2025 09:03");
        QTest::newRow("pl May") << QStringLiteral("pl") << may << QStringLiteral("21 maj 2025 09:03");
        QTest::newRow("no time") << QStringLiteral("pl") << QDateTime() << QString();
    }
    void timeTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // An invalid QDateTime in the data stands for "no time" and becomes nullopt.
        const std::optional<QDateTime> t = time.isValid() ? std::optional(time) : std::nullopt;
        QCOMPARE(sessionTimeText(t, locale), text);
    }

    void aliasFallback()
    {
        QCOMPARE(sessionAliasText(std::nullopt), QStringLiteral("alias"));
        // An empty alias, not only a missing one, shows the fallback.
        QCOMPARE(sessionAliasText(QString()), QStringLiteral("alias"));
        QCOMPARE(sessionAliasText(QStringLiteral("Office")), QStringLiteral("Office"));
    }

    // Newest first, two connections to one contact as two entries, an empty
    // alias as "alias", alternate backgrounds; dates follow the language.
    void historyOfTheSignedInUser()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        const Account other = signUp();
        // The user gets three connections and the other account one. The check below expects
        // exactly the three of the user, newest first.
        seed(me.uid, QStringLiteral("Office"), QStringLiteral("'2026-03-05 14:07+00', '2026-03-06 08:30+00'"));
        seed(me.uid, QString(), QStringLiteral("'2026-03-05 20:00+00'"));
        seed(other.uid, QStringLiteral("Not mine"), QStringLiteral("'2026-04-01 10:00+00'"));
        signOut();
        // Signing in again as the first account makes it the current user, so the query filters on
        // its uid.
        QVERIFY(*QCoro::waitFor(authManager().signInWithEmail(me.email, me.password)));

        AppHarness h(QStringLiteral("/sessions"));
        auto *page = h.page<SessionListPageWidget>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->hasAnswer(), 15000);
        QVERIFY(page->spinner()->isHidden());
        const QList<SessionEntry *> entries = page->entries();
        QStringList shown;
        for (SessionEntry *e : entries)
            shown << e->aliasText() + QStringLiteral(" | ") + e->timeText();
        QCOMPARE(shown, (QStringList{QStringLiteral("Office | Mar 6, 2026 08:30"),
                                     QStringLiteral("alias | Mar 5, 2026 20:00"),
                                     QStringLiteral("Office | Mar 5, 2026 14:07")}));
        const TessaroTheme &theme = TessaroTheme::of(page);
        // Backgrounds alternate starting with the secondary one on the first row.
        QCOMPARE(entries[0]->background(), theme.secondaryBackground());
        QCOMPARE(entries[1]->background(), theme.primaryBackground());
        QCOMPARE(entries[2]->background(), theme.secondaryBackground());
        QCOMPARE(entries[0]->height(), 45);

        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        // The existing entry re-formats its time when the language changes, without a new load.
        QCOMPARE(entries[0]->timeText(), QStringLiteral("6 mar 2026 08:30"));
        QCOMPARE(page->appBar() != nullptr, true);
    }

    void emptyHistoryShowsEmptyList()
    {
        REQUIRE_BACKEND();
        signUp();
        AppHarness h(QStringLiteral("/sessions"));
        auto *page = h.page<SessionListPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->hasAnswer(), 15000);
        QVERIFY(page->entries().isEmpty());
        QVERIFY(page->spinner()->isHidden());
    }

    void spinnerWhileNoAnswer()
    {
        // A bare widget with no harness and no sign-in has no answer yet, so only the spinner
        // shows.
        SessionListPageWidget page;
        page.resize(600, 400);
        page.show();
        QVERIFY(!page.hasAnswer());
        QVERIFY(page.spinner()->isVisible());
        QCOMPARE(page.spinner()->size(), QSize(50, 50));
        QCOMPARE(page.spinner()->color(), QColor::fromRgba(0xFFFB4137));
    }

private:
    // A book and a contact of the user, and one connection per given time.
    static void seed(const QString &uid, const QString &alias, const QString &times)
    {
        // The CTE inserts a book with a random name, then a contact with the given alias in it,
        // then one session per time. The times come as SQL literals joined into an array; an empty
        // alias argument stores an empty string.
        const QString sql = QStringLiteral(
            "with b as (insert into public.book (name, user_id) values ('History ' || md5(random()::text), '%1') returning id), "
            "c as (insert into public.contact (cid, alias, book_id) select 123456789, '%2', id from b returning id) "
            "insert into public.session (contact_id, user_id, added) "
            "select c.id, '%1', t::timestamptz from c, unnest(array[%3]) as t")
                                .arg(uid, alias, times);
        QVERIFY2(runSql(sql), qPrintable(sql));
    }
};

QTEST_MAIN(SessionListPageTest)
#include "session_list_page_test.moc"
