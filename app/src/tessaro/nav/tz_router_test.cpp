/*
 * Qt Test suite for the router that createRouter() builds on top of the AppStateNotifier
 * singleton, driven only through that notifier and the router's own calls. Every test starts from
 * reset notifier and app-state singletons and a fresh router, so no test depends on another's
 * order. A page factory installed once swaps each screen for a placeholder whose objectName is the
 * screen's class, and that name is what the tests compare. The tests feed user events and the
 * splash timer through the notifier, drain the event queue, then check the location, the page
 * stack, the saved redirect location and the page shown.
 */
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/placeholder_page.h"
#include "tessaro/nav/tz_page_host.h"
#include "tessaro/nav/tz_router.h"

#include "app_state.h"
#include "test_auth_user.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

// Holds the router under test; the notifier and TzAppState are process-wide singletons that init()
// resets, so the router is the only per-test object.
class TzRouterTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TzRouter> router;
    // The router and the tests share this one instance, so update() and stopShowingSplashImage()
    // here are what the router reacts to.
    AppStateNotifier &n() { return AppStateNotifier::instance(); }

    // Start-up has settled: first user event in, splash over.
    void settle(BaseAuthUserPtr user)
    {
        n().update(std::move(user));
        n().stopShowingSplashImage();
        // The tests check the router's response to notifier changes only after processEvents(), so
        // the queue is drained here before a test goes on.
        QCoreApplication::processEvents();
    }
    // The pages are stand-ins named after the screen's class (the screens themselves
    // query the backend; their own tests cover them).
    QString pageClass() const
    {
        QWidget *page = router->currentPage();
        // A null current page stands for the splash, so the splash compares as "<splash>" instead
        // of dereferencing null.
        return page ? page->objectName() : QStringLiteral("<splash>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run; setting objectName to the requested class name is what
        // lets pageClass() tell the screens apart.
        setPageFactoryForTesting([](const QString &className) {
            auto *page = new TzPlaceholderPage(className);
            page->setObjectName(className);
            return page;
        });
    }
    void init()
    {
        // Both singletons are reset before createRouter(), so each router starts on the splash
        // with no user and no saved location.
        AppStateNotifier::resetForTesting();
        TzAppState::resetForTesting();
        router = createRouter(n());
    }
    // Destroying the router here, before the next init() resets the singletons, keeps a router
    // from seeing the reset of the notifier it was built on.
    void cleanup() { router.reset(); }

    void routeTableHasAllRoutes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("requireAuth");
        QTest::addColumn<QString>("page");
        // Each row holds the route name, its path, whether it needs sign-in, and the class of the
        // page it shows.
        const struct { const char *name, *path; bool auth; const char *page; } rows[] = {
            {"_initialize", "/", false, "LoginPageWidget"},
            {"loginPage", "/login", false, "LoginPageWidget"},
            {"createAccountPage", "/register", false, "CreateAccountPageWidget"},
            {"resetPasswordPage", "/password", false, "ResetPasswordPageWidget"},
            {"contactListPage", "/contacts", true, "ContactListPageWidget"},
            {"tagEditPage", "/tag/edit", true, "TagEditPageWidget"},
            {"tagAddPage", "/tag/add", true, "TagAddPageWidget"},
            {"bookEditPage", "/book/edit", true, "BookEditPageWidget"},
            {"bookAddPage", "/book/add", true, "BookAddPageWidget"},
            {"groupEditPage", "/group/edit", true, "GroupEditPageWidget"},
            {"groupAddPage", "/group/add", true, "GroupAddPageWidget"},
            {"contactAddPage", "/contact/add", true, "ContactAddPageWidget"},
            {"resetPasswordFormPage", "/password/reset", false, "ResetPasswordFormPageWidget"},
            {"settingsPage", "/settings", true, "SettingsPageWidget"},
            {"contactEditPage", "/contact/edit", true, "ContactEditPageWidget"},
            {"contactImportPage", "/contact/import", true, "ContactImportPageWidget"},
            {"sessionListPage", "/sessions", true, "SessionListPageWidget"},
            {"bookPermsPage", "/book/perms", true, "BookPermsPageWidget"},
            {"accountPage", "/account", true, "AccountPageWidget"},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.path) << r.auth
                                  << QString::fromLatin1(r.page);
    }
    void routeTableHasAllRoutes()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, requireAuth);
        QFETCH(QString, page);
        // A name missing from the table gives null, which fails the QVERIFY below before route is
        // dereferenced.
        const TzRoute *route = router->routeByName(name);
        QVERIFY(route);
        QCOMPARE(route->path, path);
        QCOMPARE(route->requireAuth, requireAuth);
        // Signed out, a route that needs sign-in ends on the sign-in page; signed in
        // every route shows its own page.
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(name);
        QCOMPARE(router->currentLocation(), path);
        // "_initialize" is skipped because its path is "/", and signed in "/" shows
        // ContactListPageWidget (see the "root in" redirect row), not the LoginPageWidget listed
        // for it.
        if (name != u"_initialize")
            QCOMPARE(pageClass(), page);
    }

    void splashUntilFirstUserAndTimer()
    {
        // A new router shows the splash at "/" before any user event or timer.
        QVERIFY(router->isShowingSplash());
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
        // First user event 200 ms in: the splash stays until the timer.
        n().update(signedOutTestUser());
        QCoreApplication::processEvents();
        // A known user alone does not end the splash; only the timer below does.
        QVERIFY(router->isShowingSplash());
        n().stopShowingSplashImage();
        QCoreApplication::processEvents();
        QVERIFY(!router->isShowingSplash());
        QCOMPARE(pageClass(), QStringLiteral("LoginPageWidget"));
    }

    // The opposite order: the timer runs out first, and the splash must wait for the first user
    // event.
    void splashWaitsForFirstUserAfterTimer()
    {
        n().stopShowingSplashImage();
        QCoreApplication::processEvents();
        QVERIFY(router->isShowingSplash());
        n().update(signedInTestUser(QStringLiteral("u1")));
        QCoreApplication::processEvents();
        QVERIFY(!router->isShowingSplash());
        QCOMPARE(pageClass(), QStringLiteral("ContactListPageWidget"));
        // A signed-in user at "/" sees the contact list while the location stays "/", with no
        // redirect to "/contacts".
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
    }

    void storedSessionNeverShowsLogin()
    {
        QStringList seen;
        connect(router.get(), &TzRouter::locationChanged, this, [&](const QString &l) { seen << l; });
        n().update(signedOutTestUser());                     // the stream's empty first value
        n().update(signedInTestUser(QStringLiteral("u1")));   // the restored session
        QCoreApplication::processEvents();
        // Both user events are in, but the timer has not stopped, so the splash holds.
        QVERIFY(router->isShowingSplash());
        n().stopShowingSplashImage();
        QCoreApplication::processEvents();
        QCOMPARE(pageClass(), QStringLiteral("ContactListPageWidget"));
        // The signed-out value came first, yet no location change to "/login" may be recorded
        // while the splash is up.
        QVERIFY(!seen.contains(QStringLiteral("/login")));
    }

    void redirectTable_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("page");
        // Columns are signed-in, requested location, location shown, saved redirect location (""
        // for none), and page class. For example, "settings out" requests "/settings" signed out,
        // shows "/login" and saves "/settings".
        QTest::newRow("root out") << false << "/" << "/" << "" << "LoginPageWidget";
        QTest::newRow("login out") << false << "/login" << "/login" << "" << "LoginPageWidget";
        QTest::newRow("register out") << false << "/register" << "/register" << "" << "CreateAccountPageWidget";
        QTest::newRow("password out") << false << "/password" << "/password" << "" << "ResetPasswordPageWidget";
        QTest::newRow("reset out") << false << "/password/reset" << "/password/reset" << ""
                                   << "ResetPasswordFormPageWidget";
        QTest::newRow("settings out") << false << "/settings" << "/login" << "/settings" << "LoginPageWidget";
        // The saved location keeps the query string, "?x=1" included.
        QTest::newRow("query kept") << false << "/book/edit?x=1" << "/login" << "/book/edit?x=1"
                                    << "LoginPageWidget";
        // An unknown path keeps its location and shows the sign-in page or the contact list
        // depending on sign-in.
        QTest::newRow("unknown out") << false << "/nowhere" << "/nowhere" << "" << "LoginPageWidget";
        QTest::newRow("unknown in") << true << "/nowhere" << "/nowhere" << "" << "ContactListPageWidget";
        QTest::newRow("root in") << true << "/" << "/" << "" << "ContactListPageWidget";
        QTest::newRow("settings in") << true << "/settings" << "/settings" << "" << "SettingsPageWidget";
        QTest::newRow("login in") << true << "/login" << "/login" << "" << "LoginPageWidget";
    }
    void redirectTable()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, requested);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QFETCH(QString, page);
        settle(signedIn ? signedInTestUser(QStringLiteral("u1")) : signedOutTestUser());
        router->go(requested);
        QCOMPARE(router->currentLocation(), shown);
        // value_or(QString()) turns "no saved location" into the empty string the rows use.
        QCOMPARE(n().redirectLocation.value_or(QString()), saved);
        QCOMPARE(pageClass(), page);
    }

    // Two protected requests while signed out: only the first, "/book/edit", is saved, and
    // "/account" does not overwrite it.
    void firstSavedLocationWins()
    {
        settle(signedOutTestUser());
        router->go(QStringLiteral("/book/edit"));
        router->go(QStringLiteral("/account"));
        QCOMPARE(n().redirectLocation.value_or(QString()), QStringLiteral("/book/edit"));
        // The free shouldRedirect() and the notifier's member give different answers for the same
        // saved location; the member also needs a signed-in user.
        QVERIFY(shouldRedirect());
        QVERIFY(!n().shouldRedirect());  // nobody signed in yet
    }

    void sessionEndsOnSettingsThenSignInRestores()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("settingsPage"));
        n().update(signedOutTestUser());  // session ended, nobody announced it
        QCoreApplication::processEvents();
        // Signing out on a protected page moves to "/login" after the queue drains, and saves the
        // page left.
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
        QCOMPARE(n().redirectLocation.value_or(QString()), QStringLiteral("/settings"));

        // The sign-in screen's sequence: prepare, sign in, goNamedAuth.
        prepareAuthEvent();
        QVERIFY(n().notifyOnAuthChange);  // a location is saved: the router must refresh
        n().update(signedInTestUser(QStringLiteral("u1")));
        goNamedAuth(QStringLiteral("contactListPage"), true);  // skipped: the saved location wins
        QCoreApplication::processEvents();
        QCOMPARE(router->currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(pageClass(), QStringLiteral("SettingsPageWidget"));
        // Reaching the saved location uses it up, so the notifier holds none afterwards.
        QVERIFY(!n().redirectLocation);
    }

    // prepareAuthEvent() silences exactly one update: the sign-in that follows emits no changed(),
    // and the flag is back on right after.
    void announcedSignInDoesNotRefresh()
    {
        settle(signedOutTestUser());
        QSignalSpy spy(&n(), &AppStateNotifier::changed);
        prepareAuthEvent();
        QVERIFY(!n().notifyOnAuthChange);
        n().update(signedInTestUser(QStringLiteral("u1")));
        // The announced sign-in caused no refresh, so the screen's own goNamedAuth() does the
        // navigation.
        QCOMPARE(spy.count(), 0);
        QVERIFY(n().notifyOnAuthChange);
        goNamedAuth(QStringLiteral("contactListPage"), true);
        QCOMPARE(router->currentLocation(), QStringLiteral("/contacts"));
        // The next change refreshes again.
        n().update(signedOutTestUser());
        // The next update notifies again: one signal, and after the queue drains the router moves
        // to "/login".
        QCOMPARE(spy.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
    }

    // Counting signals: two signed-out events give 2, user "a" gives 3, "a" again stays at 3, and
    // user "b" gives 4. Only a repeat of the same signed-in user is silent.
    void updateNotifiesOnlyOnChangeOfUser()
    {
        QSignalSpy spy(&n(), &AppStateNotifier::changed);
        n().update(signedOutTestUser());
        n().update(signedOutTestUser());  // two "no user" events: each notifies
        QCOMPARE(spy.count(), 2);
        n().update(signedInTestUser(QStringLiteral("a")));
        QCOMPARE(spy.count(), 3);
        n().update(signedInTestUser(QStringLiteral("a")));  // token refresh / second report
        QCOMPARE(spy.count(), 3);
        n().update(signedInTestUser(QStringLiteral("b")));
        QCOMPARE(spy.count(), 4);
    }

    void goNamedAuthSkipsGoneScreen()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        // With the flag false the call does nothing and the location stays "/".
        goNamedAuth(QStringLiteral("settingsPage"), false);
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
        n().redirectLocation = QStringLiteral("/account");
        // With the flag true but a saved location present, the call is skipped as well, and it
        // does not move to the saved "/account" either.
        goNamedAuth(QStringLiteral("settingsPage"), true);
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
    }

    void safePopGoesBackOrHome()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        // After go() the test expects safePop() to leave a one-entry stack of "/". After a push it
        // pops back, and the depth drops from 2 to 1.
        router->go(QStringLiteral("/settings"));
        safePop();  // nothing below: home
        QCOMPARE(router->stackLocations(), QStringList{QStringLiteral("/")});
        router->pushNamed(QStringLiteral("accountPage"));
        QCOMPARE(router->stackDepth(), 2);
        safePop();
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
        QCOMPARE(router->stackDepth(), 1);
    }

    void backButtonOfPlaceholderPops()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("bookAddPage"));
        // The placeholder page is expected to carry a child button named "backButton"; clicking it
        // pops to "/".
        auto *back = router->currentPage()->findChild<QAbstractButton *>(QStringLiteral("backButton"));
        QVERIFY(back);
        back->click();
        QCOMPARE(router->currentLocation(), QStringLiteral("/"));
    }

    void repeatedPushesStayShallow()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        // 100 pushes over two routes. The expected three-entry stack means that pushing a route
        // already on the stack leaves one entry for it, so the depth stays bounded by the number
        // of distinct routes.
        for (int i = 0; i < 50; ++i) {
            router->pushNamed(QStringLiteral("contactEditPage"));
            router->pushNamed(QStringLiteral("contactListPage"));
        }
        QCOMPARE(router->stackLocations(),
                 (QStringList{QStringLiteral("/"), QStringLiteral("/contact/edit"), QStringLiteral("/contacts")}));
        // The contact list on top is a fresh page; back shows the edit screen below.
        safePop();
        QCOMPARE(router->currentLocation(), QStringLiteral("/contact/edit"));
    }

    void pushedPageIsNewInstance()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("contactListPage"));
        // QPointer turns null if the first page is deleted, so the comparison below stays valid
        // whether or not the router kept it.
        QPointer<QWidget> first = router->currentPage();
        router->pushNamed(QStringLiteral("contactListPage"));
        QVERIFY(router->currentPage() != first.data());
        // A second push of the same route gives a new widget, and the depth stays 2, not 3.
        QCOMPARE(router->stackDepth(), 2);
    }

    // Returning to a route brings back the page below as it was and drops the
    // pages above it; with none below it pushes a fresh one. A push still brings
    // a fresh page.
    void returnBringsBackThePageBelow()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("contactListPage"));
        router->pushNamed(QStringLiteral("bookEditPage"));
        QPointer<QWidget> edit = router->currentPage();
        router->pushNamed(QStringLiteral("bookPermsPage"));
        // "/book/perms" above the edit page is dropped, and the same edit widget comes back
        // instead of a new one.
        router->returnToNamed(QStringLiteral("bookEditPage"));
        QCOMPARE(router->currentPage(), edit.data());
        QCOMPARE(router->stackLocations(),
                 (QStringList{QStringLiteral("/"), QStringLiteral("/contacts"), QStringLiteral("/book/edit")}));
        // "/group/add" is not on the stack, so a fresh page is pushed and the depth goes from 3 to
        // 4.
        router->returnToNamed(QStringLiteral("groupAddPage"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/group/add"));
        QCOMPARE(router->stackDepth(), 4);
        router->pushNamed(QStringLiteral("bookEditPage"));
        QVERIFY(router->currentPage() != edit.data());
        // A push of "/book/edit" gives a new widget, and the stack still holds only one
        // "/book/edit" entry.
        QCOMPARE(router->stackLocations().count(QStringLiteral("/book/edit")), 1);
    }

    void tokenRefreshKeepsPage()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("settingsPage"));
        QPointer<QWidget> page = router->currentPage();
        // The same user id reported again, as after a token refresh, must not rebuild the page on
        // top.
        n().update(signedInTestUser(QStringLiteral("u1")));
        QCoreApplication::processEvents();
        QCOMPARE(router->currentPage(), page.data());
    }

    void signOutDropsProtectedPagesBelow()
    {
        settle(signedInTestUser(QStringLiteral("u1")));
        router->pushNamed(QStringLiteral("settingsPage"));
        router->pushNamed(QStringLiteral("loginPage"));
        n().update(signedOutTestUser());
        QCoreApplication::processEvents();
        // Signing out with the sign-in page on top also drops the protected "/settings" entry
        // below it.
        QCOMPARE(router->stackLocations(), (QStringList{QStringLiteral("/"), QStringLiteral("/login")}));
    }

    void imagesAreBundled()
    {
        // The image resources are initialized first; QVERIFY2 reports the missing file name when a
        // pixmap comes back null.
        ensureImageResources();
        for (const char *name : {"vorlune-logo-light.png", "vorlune-logo-dark.png", "splash.png"})
            QVERIFY2(!QPixmap(QStringLiteral(":/assets/images/") + QString::fromLatin1(name)).isNull(), name);
    }

    void changeOfUserClearsPreviousUsersState()
    {
        auto &s = TzAppState::instance();
        n().update(signedInTestUser(QStringLiteral("a")));
        s.addToSharedBooks(7);
        s.listBookID = 3;
        s.listTagID = 4;
        s.listShared = true;
        s.updateDeclined = true;
        n().update(signedOutTestUser());
        // Signing out and back in as the same user "a" keeps the shared-books list.
        n().update(signedInTestUser(QStringLiteral("a")));  // same user back: keeps it
        QCOMPARE(s.sharedBooks, QList<qint64>{7});
        n().update(signedOutTestUser());
        // A different user clears the list selection and shared books and restores the default
        // list name. updateDeclined survives, because it is kept per run rather than per account.
        n().update(signedInTestUser(QStringLiteral("b")));
        QVERIFY(s.sharedBooks.isEmpty());
        QCOMPARE(s.listBookID, 0);
        QCOMPARE(s.listTagID, 0);
        QVERIFY(!s.listShared);
        QCOMPARE(s.listName, QStringLiteral("Wszystkie kontakty"));
        QVERIFY(s.updateDeclined);  // not the account's: the offer stays declined this run
    }
};

QTEST_MAIN(TzRouterTest)
#include "tz_router_test.moc"
