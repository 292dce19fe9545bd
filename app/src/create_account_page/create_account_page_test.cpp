/*
 * Drives the create-account screen against the local backend through an application harness, with
 * one test for each way the create action can end. These cover signing in at once, a duplicate
 * address seen signed out and signed in, differing passwords, invalid fields, Enter keys, the
 * separate eye buttons and a pending confirmation. Each test starts from a reset app state and
 * signs out afterwards, and the whole case is skipped without a configured backend. A test fills
 * the fields, clicks the button, and waits until the button stops loading or the route changes. It
 * then checks the snack-bar history, the route, the model and the session.
 */
#include "app_harness.h"
#include "app_state.h"
#include "create_account_page/create_account_page_widget.h"
#include "my_app.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/preferences_store.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class CreateAccountPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips every test, since each one needs the backend.
        if (!startBackend())
            QSKIP("local backend not configured (run scripts/test.sh)");
    }
    void cleanupTestCase() { tearDown(); }
    void init()
    {
        // Each test starts from a fresh application state.
        resetAppState();
    }
    void cleanup()
    {
        // Signing out after each test keeps one test's session out of the next.
        if (loggedIn())
            signOut();
    }

    // Without confirmation the service signs the account in at once: no mail
    // was sent, so the screen does not claim one; it goes on to the list.
    void signedInAtOnce()
    {
        const QString email = randomEmail();
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        fill(page, email, QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        // The route is polled with a long timeout because the action finishes over the network.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("contactListPage"), 15000);
        QVERIFY(loggedIn());
        QCOMPARE(currentUserEmail(), email);
        QVERIFY(!snackTexts().contains(QStringLiteral("Account confirmation email has been sent")));
    }

    // Enter in a field starts nothing: only the button creates the account, also
    // when the fields would pass.
    void enterInAFieldStartsNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        // Six rows: each of the three fields with both Return and keypad Enter.
        for (const char *field : {"emailField", "passwordField", "passwordConfirmField"}) {
            QTest::addRow("%s, Return", field) << QString::fromLatin1(field) << int(Qt::Key_Return);
            QTest::addRow("%s, keypad Enter", field) << QString::fromLatin1(field) << int(Qt::Key_Enter);
        }
    }
    void enterInAFieldStartsNothing()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        fill(page, randomEmail(), QStringLiteral("secret1"), QStringLiteral("secret1"));
        auto *typedIn = page->findChild<TzTextField *>(field);
        QVERIFY(typedIn);
        // The key goes to the field's line edit, where an Enter would be handled.
        QTest::keyClick(typedIn->lineEdit(), Qt::Key(key));
        QCoreApplication::processEvents();
        QVERIFY(!page->createButton()->isLoading());
        // registeredUserRows stays unset because the pre-check never ran.
        QCOMPARE(page->model()->registeredUserRows, std::nullopt);
        QCOMPARE(h.route(), QStringLiteral("createAccountPage"));
        QVERIFY(!loggedIn());
        QVERIFY2(snackTexts().isEmpty(), qPrintable(snackTexts().join(u'|')));
        // The form still validates, so nothing happened even though the input was valid.
        QVERIFY(page->model()->formKey->validate());
    }

    // Signed out, the pre-check sees no "user" rows; the service's own answer
    // names the duplicate, and the screen keeps what was typed.
    void duplicateAddress()
    {
        // Made while signed in, then signed out, so the screen runs its pre-check signed out.
        const Account existing = signUp();
        QVERIFY(!existing.email.isEmpty());
        signOut();
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        fill(page, existing.email, QStringLiteral("another1"), QStringLiteral("another1"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->createButton()->isLoading(), 15000);
        // Signed out, the pre-check finds no rows, so an empty list is kept rather than none.
        QCOMPARE(page->model()->registeredUserRows, std::optional<QList<UserRow>>(QList<UserRow>{}));
        // The only message is the service's refusal, not the pre-check's own text.
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Email already in use by another account")});
        QCOMPARE(h.route(), QStringLiteral("createAccountPage"));
        QCOMPARE(page->emailField()->text(), existing.email);
        QVERIFY(!loggedIn());
    }

    // While signed in the pre-check does see the account's own row.
    void preCheckFindsOwnRow()
    {
        const Account me = signUp();
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        fill(page, me.email, QStringLiteral("secret1"), QStringLiteral("other12"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->createButton()->isLoading(), 15000);
        // The address check comes before the password comparison.
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Email address is already registered")});
        // With a single text recorded, the first entry of the history is that error bar.
        const TzSnackBar bar = TzSnackBarHost::instance().history().first();
        // This matches the 4000 ms that tellCreateAccountEnd passes for AlreadyRegistered.
        QCOMPARE(bar.durationMs, 4000);
        QCOMPARE(bar.backgroundColor, QColor::fromRgba(0xFFEE4444));
        // The session still belongs to the same account, so no other account was created or signed
        // in.
        QCOMPARE(currentUserUid(), me.uid);
    }

    void passwordsDiffer()
    {
        const QString email = randomEmail();
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        // The passwords differ only in letter case, so the comparison is case-sensitive.
        fill(page, email, QStringLiteral("secret1"), QStringLiteral("Secret1"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->createButton()->isLoading(), 15000);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Passwords don't match")});
        // An invalid QColor means the plain snack bar sets no background, unlike the error bar.
        QCOMPARE(TzSnackBarHost::instance().history().first().backgroundColor, QColor());
        QVERIFY(!loggedIn());
        // Nothing was created: the address is still free.
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from auth.users where email = '%1'").arg(email)),
                 QStringLiteral("0"));
        // The announced-but-skipped change of user does not linger.
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
    }

    void invalidFieldsSendNothing()
    {
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        // Each field fails a different rule: the address is rejected, the password is one
        // character short of 6, and the confirmation is empty.
        fill(page, QStringLiteral("a@nodot"), QStringLiteral("12345"), QString());
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->createButton()->isLoading());
        QCOMPARE(page->emailField()->errorText(), QStringLiteral("Invalid e-mail address"));
        QCOMPARE(page->passwordField()->errorText(), QStringLiteral("Minimum password length is 6 characters"));
        QCOMPARE(page->passwordConfirmField()->errorText(), QStringLiteral("Field is required"));
        // Validation stopped the run before the pre-check.
        QCOMPARE(page->model()->registeredUserRows, std::nullopt);
        QVERIFY(snackTexts().isEmpty());
    }

    void eyesAreIndependent()
    {
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        // Only the confirmation's eye is clicked, so the password field must stay obscured.
        QTest::mouseClick(page->passwordConfirmField()->eyeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->model()->passwordConfirmVisibility);
        QVERIFY(!page->passwordConfirmField()->isObscured());
        QVERIFY(page->passwordField()->isObscured());
        QVERIFY(!page->model()->passwordVisibility);
    }

    // With confirmation asked for, the account waits: the screen says the mail is
    // sent, the mail is in the outbox, and the sign-in screen is shown. Last: it
    // moves the client to the confirming gateway for the rest of the run.
    void confirmationPending()
    {
        const BackendEnv env = BackendEnv::fromEnvironment();
        // Needs both a gateway that asks for confirmation and the directory where its mail lands.
        if (env.confirmUrl.isEmpty() || env.outboxDir.isEmpty())
            QSKIP("no confirming gateway");
        // The client stays on this gateway afterwards, which is why no test may follow this one.
        connectBackend(env.confirmUrl);
        const QString email = randomEmail();
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        QVERIFY(page);
        fill(page, email, QStringLiteral("secret1"), QStringLiteral("secret1"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("loginPage"), 15000);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Account confirmation email has been sent")});
        const TzSnackBar bar = TzSnackBarHost::instance().history().first();
        // The success bar lasts 3000 ms and uses white text on the light theme's accent.
        QCOMPARE(bar.durationMs, 3000);
        QCOMPARE(bar.textColor, QColor(Qt::white));
        QCOMPARE(bar.backgroundColor, TessaroTheme::light().accent3());
        QVERIFY(!loggedIn());
        // The mail can arrive after the route has changed, so the outbox is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!outboxMails(email).isEmpty(), 5000);
        QCOMPARE(outboxMails(email).first().value(QStringLiteral("type")).toString(), QStringLiteral("signup"));
    }

private:
    // Sets the three fields directly, without key events, so no validation or action is triggered
    // by typing.
    static void fill(CreateAccountPageWidget *page, const QString &email, const QString &pw, const QString &confirm)
    {
        page->emailField()->setText(email);
        page->passwordField()->setText(pw);
        page->passwordConfirmField()->setText(confirm);
    }
};

QTEST_MAIN(CreateAccountPageTest)
#include "create_account_page_test.moc"
