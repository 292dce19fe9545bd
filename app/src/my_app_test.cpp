#include "my_app.h"

#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_router.h"

#include "app_harness.h"
#include "backend_env.h"
#include "manual_clock.h"
#include "test_support.h"

#include <supabase/session_storage.h>

#include <QMainWindow>
#include <QStackedWidget>
#include <QTest>

using namespace testsupport;

namespace {
// Replaces the client on each call; passing the same storage twice makes the second client start
// with the session the first one stored, as a new run would.
void useBackend(const BackendEnv &env, std::shared_ptr<supabase::MemorySessionStorage> storage)
{
    SupaTessaro::resetForTesting();
    SupaTessaro::Config config;
    config.baseUrl = QUrl(env.url);
    config.publicKey = env.anonKey;
    config.sessionStorage = std::move(storage);
    QCoro::waitFor(SupaTessaro::initialize(config));
}

// Pages are stand-ins named after the screen's class: start-up decides which screen
// shows; the screens' own tests cover what they do.
QString pageClass(TzRouter *router)
{
    QWidget *page = router->currentPage();
    // A null current page is taken to mean the splash is still showing.
    return page ? page->objectName() : QStringLiteral("<splash>");
}
} // namespace

class MyAppTest : public QObject
{
    Q_OBJECT

    BackendEnv env;

    // What the root shows while start-up settles: every page class seen, in order.
    QStringList startAndWatch(ManualClock &clock)
    {
        MyApp app;
        app.initState();
        QStringList seen{pageClass(app.router())};
        QCoreApplication::processEvents();
        seen << pageClass(app.router());
        // 999 ms leaves the splash up and the next 1 ms reaches kSplashMs (1000), so a page is
        // expected only in the last sample.
        clock.advance(999);
        QCoreApplication::processEvents();
        seen << pageClass(app.router());
        clock.advance(1);
        QCoreApplication::processEvents();
        seen << pageClass(app.router());
        // The route after the splash; both start-up cases expect "/".
        seen << app.router()->currentLocation();
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        env = BackendEnv::fromEnvironment();
        // Without the local backend the cases that sign nobody in still run,
        // against an address where nothing listens.
        if (!env.isComplete()) {
            env.url = QStringLiteral("http://127.0.0.1:1");
            env.anonKey = QStringLiteral("no-backend");
        }
        // Every page class becomes a bare QWidget named after that class, and pageClass reads the
        // name back.
        setPageFactoryForTesting([](const QString &className) {
            auto *page = new QWidget();
            page->setObjectName(className);
            return page;
        });
    }
    void init()
    {
        AppStateNotifier::resetForTesting();
        setCurrentUser(nullptr);
    }

    void startWithoutStoredSession()
    {
        useBackend(env, std::make_shared<supabase::MemorySessionStorage>());
        ManualClock clock;
        const QStringList seen = startAndWatch(clock);
        QCOMPARE(seen, (QStringList{QStringLiteral("<splash>"), QStringLiteral("<splash>"), QStringLiteral("<splash>"),
                                    QStringLiteral("LoginPageWidget"), QStringLiteral("/")}));
        // With an empty store nobody is signed in, and the login page follows the splash.
        QVERIFY(!loggedIn());
    }

    void startWithStoredSession()
    {
        if (!BackendEnv::fromEnvironment().isComplete())
            QSKIP("SUPABASE_URL / SUPABASE_ANON_KEY not set: run under scripts/test.sh");
        auto storage = std::make_shared<supabase::MemorySessionStorage>();
        useBackend(env, storage);
        // Signing up stores the session in the shared storage through the first client.
        const Account a = signUp();
        QVERIFY(!a.uid.isEmpty());
        // The next run: a new client over the same store, nobody signed in yet.
        useBackend(env, storage);
        // Drops the user that sign-up set, so only the restored session can sign the user in
        // again.
        AppStateNotifier::resetForTesting();
        setCurrentUser(nullptr);
        ManualClock clock;
        const QStringList seen = startAndWatch(clock);
        QCOMPARE(seen, (QStringList{QStringLiteral("<splash>"), QStringLiteral("<splash>"), QStringLiteral("<splash>"),
                                    QStringLiteral("ContactListPageWidget"), QStringLiteral("/")}));
        QCOMPARE(currentUserUid(), a.uid);
    }

    // The account's prefix changed on another computer after this one stored
    // it: the next start with the stored session reads it from the row again.
    void restoredSessionReadsThePrefix()
    {
        if (!BackendEnv::fromEnvironment().isComplete() || BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("the local backend is not configured: run under scripts/test.sh");
        resetAppState();
        auto storage = std::make_shared<supabase::MemorySessionStorage>();
        useBackend(env, storage);
        const Account a = signUp();
        // The local prefix is set to one value and the database row to another, so only reading
        // the row can make them equal.
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("copied://"));
        QVERIFY(runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'changed://' where id = '%1'")
                           .arg(a.uid)));
        useBackend(env, storage);
        AppStateNotifier::resetForTesting();
        setCurrentUser(nullptr);
        clearSnackBars();
        MyApp app;
        app.initState();
        // The check polls for up to 15 seconds for the row's value to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("changed://"), 15000);
        // The new prefix is also persisted under the preferences key, and no snack bar reports an
        // error.
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("tz_connectionUrlPrefix")),
                 std::optional<QString>(QStringLiteral("changed://")));
        QVERIFY(snackTexts().isEmpty());
    }

    void oneMainWindowHoldsRouterAndSnackBars()
    {
        useBackend(env, std::make_shared<supabase::MemorySessionStorage>());
        MyApp app;
        app.initState();
        QMainWindow *w = app.createMainWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Vorlune"));
        // The central widget is the router's view itself, not a wrapper around it.
        QCOMPARE(w->centralWidget(), static_cast<QWidget *>(app.router()->view()));
        // The snack-bar view created in createMainWindow is found by its object name inside the
        // window.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("snackBar")));
        // of() points at this instance, the newest MyApp.
        QCOMPARE(MyApp::of(), &app);
    }
};

QTEST_MAIN(MyAppTest)
#include "my_app_test.moc"
