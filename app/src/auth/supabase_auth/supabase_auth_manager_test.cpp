/*
 * Runs the auth manager against a live local backend, each case on a freshly initialized
 * SupaTessaro client whose sessions live only in memory, with snack bars, app state, current user
 * and language reset beforehand. Cases check the three account-creation outcomes, localized
 * refusal texts, sign-in after sign-out, the reset e-mail notice, a failure that is not an auth
 * refusal, and a password change. Outcomes are read both from the returned Result and from the
 * side effects: the current user, the app-state signal and the snack-bar history.
 */
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/supabase/supa_tessaro.h"
#include "custom_code/actions/update_supabase_password.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/ui_host/snack_bar_host.h"

#include "backend_env.h"
#include "test_support.h"

#include <supabase/session_storage.h>

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {
// The last snack bar ever queued, which can differ from the one on screen when an earlier one is
// still shown; empty text when none was queued.
QString lastSnack()
{
    const auto &h = TzSnackBarHost::instance().history();
    return h.isEmpty() ? QString() : h.last().text;
}

// The singleton is reset before initializing so each case gets a new client; memory session
// storage keeps one case's session out of the next, and waitFor blocks until the client is ready.
void useBackend(const QString &url, const QString &key)
{
    SupaTessaro::resetForTesting();
    SupaTessaro::Config config;
    config.baseUrl = QUrl(url);
    config.publicKey = key;
    config.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    QCoro::waitFor(SupaTessaro::initialize(config));
}
} // namespace

class SupabaseAuthManagerTest : public QObject
{
    Q_OBJECT

    BackendEnv env;

private Q_SLOTS:
    void initTestCase()
    {
        env = BackendEnv::fromEnvironment();
    }
    // When the environment is incomplete the client still points at port 1 on loopback, so the
    // offline case has an initialized client that cannot connect.
    void init()
    {
        // Only the case of an unreachable server runs without the local backend.
        const bool offline = qstrcmp(QTest::currentTestFunction(), "otherFailuresReachTheCaller") == 0;
        if (!env.isComplete() && !offline)
            QSKIP("SUPABASE_URL / SUPABASE_ANON_KEY not set: run under scripts/test.sh");
        useBackend(env.isComplete() ? env.url : QStringLiteral("http://127.0.0.1:1"),
                   env.isComplete() ? env.anonKey : QStringLiteral("no-backend"));
        TzSnackBarHost::resetForTesting();
        AppStateNotifier::resetForTesting();
        setCurrentUser(nullptr);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // The spy is made before the call so it counts the one change the sign-in causes; an empty
    // history shows that success queues no snack bar.
    void signUpSignsInAtOnce()
    {
        QSignalSpy spy(&AppStateNotifier::instance(), &AppStateNotifier::changed);
        const QString email = randomEmail();
        const auto r = QCoro::waitFor(authManager().createAccountWithEmail(email, QStringLiteral("Secret-123")));
        QVERIFY(r.ok());
        QCOMPARE(int(r->outcome), int(CreateAccountOutcome::SignedIn));
        QVERIFY(r->user);
        QCOMPARE(currentUserEmail(), email);
        QVERIFY(!currentUserUid().isEmpty());
        QVERIFY(loggedIn());
        QCOMPARE(AppStateNotifier::instance().user->uid(), r->user->uid());
        QCOMPARE(spy.count(), 1);
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
    }

    // Each row pairs an interface language with the exact refusal text expected for an address
    // already registered.
    void alreadyRegistered_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << "Email already in use by another account";
        QTest::newRow("pl") << "pl" << "Adres e-mail jest już zarejestrowany";
    }
    // The first creation signs in, so the test signs out and clears the current user; the language
    // changes only after that, so only the second, refused attempt shows the localized text, for
    // 4000 ms.
    void alreadyRegistered()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        const QString email = randomEmail();
        QVERIFY(QCoro::waitFor(authManager().createAccountWithEmail(email, QStringLiteral("Secret-123"))).ok());
        QVERIFY(QCoro::waitFor(authManager().signOut()).ok());
        setCurrentUser(nullptr);
        TzLanguage::instance().setLanguage(lang);
        const auto r = QCoro::waitFor(authManager().createAccountWithEmail(email, QStringLiteral("Other-456")));
        QVERIFY(r.ok());
        QCOMPARE(int(r->outcome), int(CreateAccountOutcome::Refused));
        QVERIFY(!r->user);
        QCOMPARE(lastSnack(), text);
        QCOMPARE(TzSnackBarHost::instance().current()->durationMs, 4000);
        QVERIFY(!loggedIn());
    }

    // A one-character password makes the service refuse, and the outcome must be Refused with the
    // generic "Error: " text.
    void refusedSignUpIsNotAConfirmation()
    {
        // A password the service refuses: the screen must not report a sent confirmation.
        const auto r = QCoro::waitFor(authManager().createAccountWithEmail(randomEmail(), QStringLiteral("1")));
        QVERIFY(r.ok());
        QCOMPARE(int(r->outcome), int(CreateAccountOutcome::Refused));
        QVERIFY(lastSnack().startsWith(QStringLiteral("Error: ")));
    }

    // Rebinds to a second backend that demands confirmation; then no user, no snack bar and no
    // app-state change are expected.
    void signUpAwaitingConfirmation()
    {
        if (env.confirmUrl.isEmpty())
            QSKIP("SUPABASE_CONFIRM_URL not set");
        useBackend(env.confirmUrl, env.anonKey);
        QSignalSpy spy(&AppStateNotifier::instance(), &AppStateNotifier::changed);
        const auto r = QCoro::waitFor(authManager().createAccountWithEmail(randomEmail(), QStringLiteral("Secret-123")));
        QVERIFY(r.ok());
        QCOMPARE(int(r->outcome), int(CreateAccountOutcome::AwaitingConfirmation));
        QVERIFY(!r->user);
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        QVERIFY(!currentUser());
        QCOMPARE(spy.count(), 0);
    }

    void refusedSignIn_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("en") << "en" << "Error: ";
        QTest::newRow("pl") << "pl" << "Błąd: ";
    }
    // The earlier snack bar must be gone: the current one starts with the localized prefix and
    // carries the service's reason after it. A refusal is still ok(), holding a null user.
    void refusedSignIn()
    {
        QFETCH(QString, lang);
        QFETCH(QString, prefix);
        TzLanguage::instance().setLanguage(lang);
        showSnackBar(QStringLiteral("older"));  // hidden before the error is shown
        const auto r = QCoro::waitFor(authManager().signInWithEmail(randomEmail(), QStringLiteral("wrong-pass")));
        QVERIFY(r.ok());
        QVERIFY(!*r);
        QCOMPARE(TzSnackBarHost::instance().current()->text.left(prefix.size()), prefix);
        QVERIFY(TzSnackBarHost::instance().current()->text.size() > prefix.size());
        QVERIFY(!currentUser());
    }

    // uid() gives an optional, hence the comparison against an optional built from the account's
    // uid.
    void signInAfterSignOut()
    {
        const Account a = signUp();
        QVERIFY(!a.uid.isEmpty());
        QVERIFY(QCoro::waitFor(authManager().signOut()).ok());
        const auto r = QCoro::waitFor(authManager().signInWithEmail(a.email, a.password));
        QVERIFY(r.ok() && *r);
        QCOMPARE((*r)->uid(), std::optional<QString>(a.uid));
        QCOMPARE(currentUserUid(), a.uid);
    }

    // Unlike a refusal, the sent notice is queued behind the visible snack bar rather than
    // replacing it.
    void resetPasswordShowsSent()
    {
        const Account a = signUp();
        showSnackBar(QStringLiteral("still shown"));
        const auto r = QCoro::waitFor(authManager().resetPassword(a.email));
        QVERIFY(r.ok());
        QVERIFY(*r);
        // The earlier snack bar is not hidden; the notice waits behind it.
        QCOMPARE(TzSnackBarHost::instance().current()->text, QStringLiteral("still shown"));
        QCOMPARE(lastSnack(), QStringLiteral("Password reset email sent!"));
    }

    // Nothing listens on port 1: the Result holds a non-auth error and no snack bar is shown.
    void otherFailuresReachTheCaller()
    {
        useBackend(QStringLiteral("http://127.0.0.1:1"), env.anonKey);  // nothing listens there
        const auto r = QCoro::waitFor(authManager().signInWithEmail(randomEmail(), QStringLiteral("x")));
        QVERIFY(!r.ok());
        QVERIFY(!r.error().isAuthError());
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
    }

    // Changing the password fails while signed out; after it succeeds, the new password must work
    // for a fresh sign-in.
    void updatePassword()
    {
        const auto out = QCoro::waitFor(updateSupabasePassword(QStringLiteral("New-Secret-1")));
        QVERIFY(!out.ok());  // nobody signed in
        const Account a = signUp();
        const auto in = QCoro::waitFor(updateSupabasePassword(QStringLiteral("New-Secret-1")));
        QVERIFY(in.ok());
        QVERIFY(*in);
        QVERIFY(QCoro::waitFor(authManager().signOut()).ok());
        const auto r = QCoro::waitFor(authManager().signInWithEmail(a.email, QStringLiteral("New-Secret-1")));
        QVERIFY(r.ok() && *r);
    }
};

// No GUI application is needed; the .moc include is required because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(SupabaseAuthManagerTest)
#include "supabase_auth_manager_test.moc"
