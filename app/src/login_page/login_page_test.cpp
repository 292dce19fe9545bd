#include "app_harness.h"
#include "app_state.h"
#include "auth/session_end_notice.h"
#include "auth/signed_in_prefix.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/frame/link_line.h"
#include "components/frame/sign_in_frame.h"
#include "login_page/login_page_widget.h"
#include "my_app.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/preferences_store.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <supabase/client.h>
#include <supabase/session_storage.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {
// The test changes the one "MIN_VERSION" row of the database; it puts the
// seeded value back afterwards.
void setMinVersion(const QString &valueSql)
{
    // Upserts the MIN_VERSION row, inserting it again if a case deleted it. valueSql goes into the
    // statement as raw SQL, so "null" leaves the row without a number.
    runSql(QStringLiteral("insert into public.settings (name, \"integer\", string) values ('MIN_VERSION', %1, '') "
                          "on conflict (name) do update set \"integer\" = excluded.\"integer\"")
               .arg(valueSql));
}
// 5 is the seeded minimum that lets this build in; init, cleanup and cleanupTestCase all put it
// back.
void restoreMinVersion() { setMinVersion(QStringLiteral("5")); }

// How the account's session here is ended on another computer.
enum class EndedBy { SignOutEverywhere, NewPassword };

// Another computer of the account, with its own client and session store, ends
// every other session of it; returns the account's password from now on.
QString endSessionElsewhere(const Account &account, EndedBy how)
{
    // A second client, separate from the app's shared one, with its own network manager, signs in
    // as the same account.
    const BackendEnv env = BackendEnv::fromEnvironment();
    QNetworkAccessManager network;
    supabase::ClientOptions options;
    // With automatic refresh off, this short-lived client makes only the calls written below.
    options.autoRefreshToken = false;
    supabase::Client other(QUrl(env.url), env.anonKey, &network, options);
    // An empty string returned means one of the steps failed, and callers check for it.
    if (!QCoro::waitFor(other.auth()->signInWithPassword(account.email, account.password)).ok())
        return {};
    // A global sign-out ends every session of the account, including the app's, and leaves the
    // password as it was.
    if (how == EndedBy::SignOutEverywhere)
        return QCoro::waitFor(other.auth()->signOut(supabase::AuthClient::SignOutScope::Global)).ok() ? account.password
                                                                                                   : QString();
    // Otherwise the password changes to the old one with "-new" added, and the caller must sign in
    // with that from then on.
    const QString password = account.password + QStringLiteral("-new");
    return QCoro::waitFor(other.auth()->updatePassword(password)).ok() ? password : QString();
}

// The sign-in screen's notice that the session has ended, when it shows.
QString shownNotice(const AppHarness &h)
{
    // Empty when the current page is not the sign-in screen or its notice is hidden, so a case can
    // compare with an empty string to mean no notice.
    auto *page = h.page<LoginPageWidget>();
    return page && page->sessionEndedNotice()->isVisibleTo(page) ? page->sessionEndedNotice()->text() : QString();
}
} // namespace

class LoginPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Cases run SQL directly, so without a started backend and a database address the whole
        // test is skipped.
        if (!startBackend() || BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("local backend not configured (run scripts/test.sh)");
        // Links the app opens are recorded in m_opened and reported as opened, so no outside
        // program is started.
        setUrlOpener([this](const QString &address) {
            m_opened << address;
            return true;
        });
        // One account for the whole test, signed out again; its row carries a prefix.
        m_account = signUp();
        QVERIFY(!m_account.uid.isEmpty());
        runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'tessera://' where id = '%1'")
                   .arg(m_account.uid));
        // Signed out again, so each harness opens on the sign-in screen.
        signOut();
    }
    void init()
    {
        resetAppState();
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("before://"));
        restoreMinVersion();
    }
    void cleanup()
    {
        // Only a case that left someone signed in needs the sign-out.
        if (loggedIn())
            signOut();
        restoreMinVersion();
    }
    void cleanupTestCase()
    {
        restoreMinVersion();
        tearDown();
    }

    void signInCopiesPrefixAndOpensList()
    {
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        QVERIFY(page);
        page->emailField()->setText(m_account.email);
        page->passwordField()->setText(m_account.password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        // The run must end on the contact list; the 15-second timeout covers the version query,
        // the sign-in and the prefix read over the network.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
        QCOMPARE(currentUserUid(), m_account.uid);
        // The copied prefix lands both in the app state and in the stored preferences under
        // tz_connectionUrlPrefix.
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("tessera://"));
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("tz_connectionUrlPrefix")),
                 std::optional<QString>(QStringLiteral("tessera://")));
    }

    // Signed in, but the account's row could not be read: the list still opens,
    // and the user is told that the prefix may not be the account's.
    void unreadPrefixIsTold()
    {
        AppHarness h;
        // Signed in directly, so only tellSignInEnd's handling is under test, fed a result built
        // by hand.
        QVERIFY(*QCoro::waitFor(authManager().signInWithEmail(m_account.email, m_account.password)));
        // Snack bars left from signing in are cleared, so the check below sees only what
        // tellSignInEnd showed.
        clearSnackBars();
        SignInResult result;
        result.end = SignInEnd::SignedIn;
        result.prefixNotRead = true;
        tellSignInEnd(result);
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
        QVERIFY(snackTexts().contains(signedInPrefixNotReadText()));
    }

    void refusedSignInChangesNothing()
    {
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(m_account.email);
        page->passwordField()->setText(QStringLiteral("wrong-password"));
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        // A wrong password ends in a snack bar starting "Error: ", while the route, the session,
        // the prefix and the typed password stay as they were.
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts().isEmpty(), 15000);
        QVERIFY2(snackTexts().first().startsWith(QStringLiteral("Error: ")), qPrintable(snackTexts().first()));
        // The button's loading state ends once the run has returned.
        QTRY_VERIFY(!page->signInButton()->isLoading());
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
        QVERIFY(!loggedIn());
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("before://"));
        // A refused sign-in keeps no user rows in the model.
        QCOMPARE(page->model()->userRows, std::nullopt);
        QCOMPARE(page->passwordField()->text(), QStringLiteral("wrong-password"));
    }

    void versionGate_data()
    {
        QTest::addColumn<QString>("minVersion");   // SQL value, or "" to remove the row
        QTest::addColumn<bool>("signsIn");
        QTest::addColumn<QString>("message");  // the refusal's
        const QString tooLow = QStringLiteral("The app version is too low. Please download the latest version.");
        const QString unknown =
            QStringLiteral("The app version could not be checked. Signing in is not possible until it can be.");
        // A minimum of 4 or 5 lets this build in. 6 is too low. A null number and a missing row
        // both cannot be read, so both get the unknown text.
        QTest::newRow("4") << QStringLiteral("4") << true << QString();
        QTest::newRow("5") << QStringLiteral("5") << true << QString();
        QTest::newRow("6") << QStringLiteral("6") << false << tooLow;
        QTest::newRow("no value") << QStringLiteral("null") << false << unknown;
        QTest::newRow("no row") << QString() << false << unknown;
    }
    void versionGate()
    {
        QFETCH(QString, minVersion);
        QFETCH(bool, signsIn);
        QFETCH(QString, message);
        // An empty minVersion deletes the row; anything else is written as the SQL value.
        if (minVersion.isEmpty())
            runSql(QStringLiteral("delete from public.settings where name = 'MIN_VERSION'"));
        else
            setMinVersion(minVersion);
        // Dialogs go to a scripted service that records each request, so the version notice can be
        // inspected without anyone closing it.
        ScopedScriptedDialogs dialogs;
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(m_account.email);
        page->passwordField()->setText(m_account.password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        if (signsIn) {
            QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
            // An allowed version shows no dialog at all.
            QVERIFY(dialogs.service().asked().isEmpty());
            return;
        }
        // A refused run ends without a sign-in, so waiting for the button to stop loading waits
        // for the run's end.
        QTRY_VERIFY_WITH_TIMEOUT(!page->signInButton()->isLoading(), 15000);
        // Exactly one dialog is expected: the Polish title, the case's text and one Ok button,
        // with no snack bar, no session, no route change and no prefix copy.
        QCOMPARE(dialogs.service().asked().size(), 1);
        const TzDialogRequest &asked = dialogs.service().asked().first();
        QCOMPARE(asked.title, QStringLiteral("Wersja aplikacji"));
        QCOMPARE(asked.message, message);
        QCOMPARE(asked.buttons.size(), 1);
        QCOMPARE(asked.buttons.first().text, QStringLiteral("Ok"));
        QVERIFY(!loggedIn());
        QVERIFY(snackTexts().isEmpty());
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("before://"));
    }

    // Enter in either field runs the same action; each start keeps its own answer.
    void enterSignsIn_data()
    {
        QTest::addColumn<bool>("inPassword");
        QTest::newRow("e-mail field") << false;
        QTest::newRow("password field") << true;
    }
    void enterSignsIn()
    {
        QFETCH(bool, inPassword);
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(m_account.email);
        page->passwordField()->setText(m_account.password);
        TzTextField *field = inPassword ? page->passwordField() : page->emailField();
        // Return goes to the field's inner line edit, which starts the run from that field.
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
        // The page has gone with the move; the run ended without touching it.
        QVERIFY(loggedIn());
    }

    // A location saved while nobody was signed in replaces the screen as soon as
    // the account is signed in; the run still copies the account's prefix.
    void savedLocationStillGetsThePrefix()
    {
        // Starting at /account while signed out lands on the sign-in screen and keeps /account as
        // the location to return to.
        AppHarness h(QStringLiteral("/account"));
        QTRY_COMPARE(h.route(), QStringLiteral("loginPage"));
        QCOMPARE(AppStateNotifier::instance().redirectLocation, std::optional<QString>(QStringLiteral("/account")));
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(m_account.email);
        page->passwordField()->setText(m_account.password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        // After the sign-in, the saved location replaces the screen, yet the prefix still arrives
        // and no snack bar reports it unread.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("accountPage"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("tessera://"), 15000);
        QVERIFY(snackTexts().isEmpty());
        // The saved location is cleared so that later cases start without it.
        clearRedirectLocation();
    }

    // The flow over values alone, without a window: its end carries what the
    // screen keeps, and nothing is told until a screen applies it.
    void signInRunsWithoutAWindow_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<int>("end");
        QTest::newRow("signed in") << true << int(SignInEnd::SignedIn);
        QTest::newRow("refused") << false << int(SignInEnd::SignInRefused);
    }
    void signInRunsWithoutAWindow()
    {
        QFETCH(bool, rightPassword);
        QFETCH(int, end);
        // A bare QObject that outlives the run backs the guard, so the run never finds its page
        // gone.
        QObject owner;
        SignInDraft draft;
        draft.formValid = true;
        draft.email = m_account.email;
        draft.password = rightPassword ? m_account.password : QStringLiteral("wrong-password");
        // waitFor runs the coroutine to its end on this thread before the result is checked.
        const SignInResult result = QCoro::waitFor(runSignIn(PageGuard(&owner), draft));
        QCOMPARE(int(result.end), end);
        // Both ends carry the version rows, because the version check comes before the sign-in.
        // Neither carries an error, since the manager gave an answer even when it refused.
        QVERIFY(result.minVersionRows && !result.minVersionRows->isEmpty());
        QVERIFY(!result.error);
        if (rightPassword) {
            // Read with the new session: the "user" table shows an account only itself.
            QVERIFY(result.userRows && result.userRows->size() == 1);
            QCOMPARE(result.userRows->first().id(), m_account.uid);
            // The run itself copies the prefix into the app state, with no screen involved.
            QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("tessera://"));
            // No application follows the change of user here: end the session directly.
            signOut();
        } else {
            QCOMPARE(result.userRows, std::nullopt);
            QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("before://"));
        }
    }

    void enterOnInvalidFormOnlyShowsMessages()
    {
        ScopedScriptedDialogs dialogs;
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        // nobody@localhost fails the pattern because its domain has a single label; the password
        // is left empty.
        page->emailField()->setText(QStringLiteral("nobody@localhost"));
        // Return on an invalid form shows both fields' messages right away.
        QTest::keyClick(page->emailField()->lineEdit(), Qt::Key_Return);
        QCOMPARE(page->emailField()->errorText(), QStringLiteral("Incorrect email address"));
        QCOMPARE(page->passwordField()->errorText(), QStringLiteral("Field is required"));
        // The short wait gives a query, had one been started, time to store its rows before the
        // check that none were kept.
        QTest::qWait(100);
        QCOMPARE(page->model()->minVersionRows1, std::nullopt);
        QVERIFY(dialogs.service().asked().isEmpty());
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
    }

    void eyeFlipsVisibility()
    {
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        // The password starts hidden with the model's flag false, which initState sets.
        QVERIFY(page->passwordField()->isObscured());
        QVERIFY(!page->model()->passwordVisibility);
        // Tab reaches it; a click leaves the focus where it was.
        QVERIFY(page->passwordField()->eyeButton()->focusPolicy() == Qt::TabFocus);
        // One click on the eye flips the model's flag and shows the text.
        QTest::mouseClick(page->passwordField()->eyeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->model()->passwordVisibility);
        QVERIFY(!page->passwordField()->isObscured());
    }

    void linksNavigateAndOpen()
    {
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        m_opened.clear();
        // The reset link is handed to the URL opener as the password page's address, ending in
        // /password, rather than routed inside the app.
        QTest::mouseClick(page->resetLine()->linkLabel(), Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{LoginPageWidget::passwordPageAddress()});
        QVERIFY(m_opened.first().endsWith(QStringLiteral("/password")));
        // The sign-up link navigates inside the app and pushes account creation on top of the
        // sign-in screen.
        QTest::mouseClick(page->signUpLine()->linkLabel(), Qt::LeftButton);
        QTRY_COMPARE(h.route(), QStringLiteral("createAccountPage"));
        // The sign-in screen stays beneath.
        QCOMPARE(h.router()->stackDepth(), 2);
    }

    // The screen by keyboard alone: it opens with the e-mail field focused; Tab
    // goes on to the password, its eye, the button and the two links; Enter or
    // Space on a link follows it, Space on the eye shows the password.
    void byKeyboardAlone_data()
    {
        QTest::addColumn<int>("tabs");  // Tab presses from the e-mail field
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        // The Tab counts index the order list below: 2 reaches the eye, 4 the sign-up link and 5
        // the reset link.
        QTest::newRow("eye, Space") << 2 << int(Qt::Key_Space) << QStringLiteral("password shown");
        QTest::newRow("sign-up link, Enter") << 4 << int(Qt::Key_Return) << QStringLiteral("createAccountPage");
        QTest::newRow("sign-up link, Space") << 4 << int(Qt::Key_Space) << QStringLiteral("createAccountPage");
        QTest::newRow("reset link, Enter") << 5 << int(Qt::Key_Return) << QStringLiteral("reset page opened");
    }
    void byKeyboardAlone()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(QString, effect);
        AppHarness h;
        auto *page = h.page<LoginPageWidget>();
        QWidget *window = page->window();
        // The window must be active for keyboard focus to move; the e-mail field must hold focus
        // once it is open.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(QApplication::focusWidget(), page->emailField()->lineEdit());
        const QList<QWidget *> order{page->passwordField()->lineEdit(), page->passwordField()->eyeButton(),
                                     page->signInButton(), page->signUpLine()->linkLabel(),
                                     page->resetLine()->linkLabel()};
        // Each Tab press must land on the next widget of the order, starting from the password
        // field.
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        m_opened.clear();
        // The key goes to whichever widget holds focus after the Tabs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        if (effect == u"password shown") {
            QTRY_VERIFY(!page->passwordField()->isObscured());
            QVERIFY(page->model()->passwordVisibility);
        } else if (effect == u"reset page opened") {
            QCOMPARE(m_opened, QStringList{LoginPageWidget::passwordPageAddress()});
        } else {
            QTRY_COMPARE(h.route(), effect);
        }
    }

    void storedThemeIsApplied_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("dark") << QStringLiteral("dark") << int(ThemeMode::Dark);
        QTest::newRow("light") << QStringLiteral("light") << int(ThemeMode::Light);
        // An unknown stored theme such as "blue" falls back to Light.
        QTest::newRow("other") << QStringLiteral("blue") << int(ThemeMode::Light);
        QTest::newRow("system") << QStringLiteral("system") << int(ThemeMode::System);
    }
    void storedThemeIsApplied()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        // Theme and language are stored before the harness starts, so the app applies them when it
        // starts.
        TzAppState::instance().setTheme(stored);
        TzAppState::instance().setLang(QStringLiteral("pl"));
        AppHarness h;
        QVERIFY(h.page<LoginPageWidget>());
        QTRY_COMPARE(int(h.app->themeMode()), mode);
        QTRY_COMPARE(h.app->locale(), std::optional<QString>(QStringLiteral("pl")));
        // The Polish button label shows that the stored language reached the screen's texts.
        QCOMPARE(h.page<LoginPageWidget>()->signInButton()->text(), QStringLiteral("Zaloguj się"));
        // Light and English are set back so later cases see the usual theme and texts.
        h.app->setThemeMode(ThemeMode::Light);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void photoOnlyOnWideWindows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("fieldWidth");
        // 767 gives a form part of 384: the column gives up what its margins of 32 need.
        QTest::newRow("767") << 767 << true << 320;
        // One pixel narrower than 767 hides the photo, and the fields grow to 370.
        QTest::newRow("766") << 766 << false << 370;
        // At 400 the photo stays hidden and the fields take 336.
        QTest::newRow("400") << 400 << false << 336;
    }
    void photoOnlyOnWideWindows()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        QFETCH(int, fieldWidth);
        AppHarness h(QStringLiteral("/login"), QSize(width, 800));
        auto *page = h.page<LoginPageWidget>();
        QTRY_COMPARE(page->frame()->photoShown(), shown);
        // The button and the e-mail field share one width, and the button is 44 high.
        QTRY_COMPARE(page->signInButton()->size(), QSize(fieldWidth, 44));
        QCOMPARE(page->emailField()->width(), fieldWidth);
    }

    // A session ended on another computer: the next refresh is refused and the
    // sign-in screen says why, until the user signs in again. Their own sign-out
    // afterwards says nothing.
    void sessionEndedElsewhereIsTold_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("notice");
        // One row for each way of ending the session, each in its own language, so the notice is
        // checked in both languages.
        QTest::newRow("signed out everywhere, en")
            << int(EndedBy::SignOutEverywhere) << "en" << "Your session has ended. Please sign in again.";
        QTest::newRow("new password, pl")
            << int(EndedBy::NewPassword) << "pl" << "Twoja sesja została zakończona. Zaloguj się ponownie.";
    }
    void sessionEndedElsewhereIsTold()
    {
        QFETCH(int, how);
        QFETCH(QString, lang);
        QFETCH(QString, notice);
        TzAppState::instance().setLang(lang);
        // A fresh account is used, because its session is ended and its password may change.
        Account account = signUp();
        AppHarness h(QStringLiteral("/account"));
        QTRY_COMPARE(h.route(), QStringLiteral("accountPage"));
        account.password = endSessionElsewhere(account, EndedBy(how));
        QVERIFY(!account.password.isEmpty());
        // The app's own refresh is refused once the session has ended elsewhere, and the app is
        // expected to fall back to sign-in with the notice.
        QVERIFY(!QCoro::waitFor(SupaTessaro::client().auth()->refreshSession()).ok());
        QTRY_COMPARE(h.route(), QStringLiteral("loginPage"));
        QTRY_COMPARE(shownNotice(h), notice);

        // Signing in again with the password now valid must clear the notice for what follows.
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(account.email);
        page->passwordField()->setText(account.password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        // Any route other than the sign-in screen counts, since the saved location /account may
        // take the user there.
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn() && h.route() != u"loginPage", 15000);
        clearRedirectLocation();
        // The user's own sign-out brings back the sign-in screen without the notice and without
        // its shown flag.
        QVERIFY(QCoro::waitFor(authManager().signOut()).ok());
        QTRY_COMPARE(h.route(), QStringLiteral("loginPage"));
        QCOMPARE(shownNotice(h), QString());
        QVERIFY(!SessionEndNotice::instance().shown());
    }

    // The next start with the stored session of an account signed out on another
    // computer meanwhile: the sign-in screen says why, and nothing else.
    void storedSessionRefusedAtStartIsTold()
    {
        const Account account = signUp();
        // The app's current session is kept, to be written back later as the stored session of the
        // next start.
        supabase::Session stored = *SupaTessaro::client().auth()->currentSession();
        const QString key = SupaTessaro::client().auth()->storageKey();
        QVERIFY(!endSessionElsewhere(account, EndedBy::SignOutEverywhere).isEmpty());
        // The access token has run out since: the start renews it first.
        stored.expiresAt = QDateTime::currentSecsSinceEpoch() - 10;
        // A memory store holding only that session, under the client's storage key, is what the
        // rebuilt client starts from.
        auto storage = std::make_shared<supabase::MemorySessionStorage>();
        storage->setValue(key, QString::fromUtf8(stored.serialize()));
        // The scope guard reconnects the shared client to the backend when the case ends, however
        // it ends.
        const auto reconnect = qScopeGuard([] { connectBackend(BackendEnv::fromEnvironment().url); });
        // The shared client is rebuilt over the prepared store, and no current user is set, just
        // as at a fresh start.
        SupaTessaro::resetForTesting();
        SupaTessaro::Config config;
        config.baseUrl = QUrl(BackendEnv::fromEnvironment().url);
        config.publicKey = BackendEnv::fromEnvironment().anonKey;
        config.sessionStorage = storage;
        QCoro::waitFor(SupaTessaro::initialize(config));
        setCurrentUser(nullptr);
        {
            // Opening at / with the refused stored session must show the notice and nothing else:
            // nobody signed in and no snack bar.
            AppHarness h(QStringLiteral("/"));
            QTRY_COMPARE_WITH_TIMEOUT(shownNotice(h), QStringLiteral("Your session has ended. Please sign in again."),
                                      15000);
            QVERIFY(!loggedIn());
            QVERIFY2(snackTexts().isEmpty(), qPrintable(snackTexts().join(u'|')));
        }
    }

private:
    // The account made in initTestCase and shared by most cases; its password never changes.
    Account m_account;
    // The addresses the replaced URL opener was asked to open, cleared by each case before it
    // checks them.
    QStringList m_opened;
};

// QTEST_MAIN supplies main, which runs the slots in declaration order with init and cleanup around
// each case.
QTEST_MAIN(LoginPageTest)
#include "login_page_test.moc"
