/*
 * Drives the new-password screen through AppHarness against the local backend. It covers
 * validation messages from the first frame, the per-field eye toggles, a mismatch that differs
 * only by case, and a real change verified by signing in with both the old and new passwords. It
 * also covers the signed-out failure, and the failure texts in both languages, built directly
 * through tellNewPasswordEnd. Each case starts from reset app state and signs out afterwards, and
 * the whole class skips when startBackend fails.
 */
#include "app_harness.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "my_app.h"
#include "reset_password_form_page/reset_password_form_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QTest>

using namespace testsupport;

class ResetPasswordFormPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!startBackend())
            QSKIP("local backend not configured (run scripts/test.sh)");
    }
    void cleanupTestCase() { tearDown(); }
    void init() { resetAppState(); }
    void cleanup()
    {
        // Signing out after each case means the next case starts signed out, which
        // signedOutChangesNothing relies on.
        if (loggedIn())
            signOut();
    }

    void messagesFromTheStart()
    {
        AppHarness h(QStringLiteral("/password/reset"));
        auto *page = h.page<ResetPasswordFormPageWidget>();
        QVERIFY(page);
        QTRY_COMPARE(page->passwordField()->errorText(), QStringLiteral("Field is required"));
        QCOMPARE(page->passwordConfirmField()->errorText(), QStringLiteral("Field is required"));
        // Five characters still show an error, and the expected text is the same as for the empty
        // field; the sixth character clears it, matching passwordRule's limit of six.
        QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("12345"));
        QCOMPARE(page->passwordField()->errorText(), QStringLiteral("Field is required"));
        QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("6"));
        QCOMPARE(page->passwordField()->errorText(), QString());
        // Typing in one field leaves the other field's message alone.
        QCOMPARE(page->passwordConfirmField()->errorText(), QStringLiteral("Field is required"));
    }

    void eyesRevealOnlyTheirField()
    {
        AppHarness h(QStringLiteral("/password/reset"));
        auto *page = h.page<ResetPasswordFormPageWidget>();
        // The eye starts in the widget's kEyeColor.
        QCOMPARE(page->passwordField()->eyeButton()->tzIcon().color, std::optional<QColor>(QColor::fromRgba(0xFF57636C)));
        QTest::mouseClick(page->passwordField()->eyeButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->passwordField()->isObscured());
        QVERIFY(page->passwordConfirmField()->isObscured());
        QTest::mouseClick(page->passwordField()->eyeButton(), Qt::LeftButton);
        QTRY_VERIFY(page->passwordField()->isObscured());
    }

    void textsThatDifferByCase()
    {
        const Account account = signUp();
        AppHarness h(QStringLiteral("/password/reset"));
        auto *page = h.page<ResetPasswordFormPageWidget>();
        page->passwordField()->setText(QStringLiteral("newpass1"));
        // These texts differ only in the case of the first letter, but they are still different
        // texts, so nothing is sent.
        page->passwordConfirmField()->setText(QStringLiteral("Newpass1"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->sendButton()->isLoading(), 15000);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Passwords entered are different")});
        // The snack bar uses the error background.
        QCOMPARE(TzSnackBarHost::instance().history().first().backgroundColor, QColor::fromRgba(0xFFEE4444));
        // No answer from the service was recorded, since none was asked for.
        QCOMPARE(page->model()->passwordChanged, std::nullopt);
        // The old password still works.
        signOut();
        // Signing in with the original password proves it was not changed.
        QVERIFY(*QCoro::waitFor(authManager().signInWithEmail(account.email, account.password)));
    }

    void changesThePassword()
    {
        const Account account = signUp();
        AppHarness h(QStringLiteral("/password/reset"));
        auto *page = h.page<ResetPasswordFormPageWidget>();
        page->passwordField()->setText(QStringLiteral("brand-new-1"));
        page->passwordConfirmField()->setText(QStringLiteral("brand-new-1"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // The route changes only after the service answers true, so this waits up to 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("loginPage"), 15000);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Password has been changed")});
        // The success snack bar lasts 3000 ms.
        QCOMPARE(TzSnackBarHost::instance().history().first().durationMs, 3000);
        // Pushed over the new-password screen; the user stays signed in.
        QCOMPARE(h.router()->stackDepth(), 2);
        QCOMPARE(currentUserUid(), account.uid);
        signOut();
        const auto oldPw = QCoro::waitFor(authManager().signInWithEmail(account.email, account.password));
        // The sign-in call itself succeeded with no error but answered false, so the old password
        // is refused.
        QVERIFY(oldPw && !*oldPw);
        const auto newPw = QCoro::waitFor(authManager().signInWithEmail(account.email, QStringLiteral("brand-new-1")));
        QVERIFY(newPw && *newPw);
    }

    // Nobody signed in: the change fails, and the user is told so in our words.
    void signedOutChangesNothing()
    {
        AppHarness h(QStringLiteral("/password/reset"));
        auto *page = h.page<ResetPasswordFormPageWidget>();
        page->passwordField()->setText(QStringLiteral("brand-new-1"));
        page->passwordConfirmField()->setText(QStringLiteral("brand-new-1"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->sendButton()->isLoading(), 15000);
        // The expected text is the one that both NotChanged and a refused Failed produce, so
        // either end passes.
        QCOMPARE(snackTexts(), QStringList{passwordNotChangedText()});
        // There is no navigation on failure: the route stays on the new-password screen.
        QCOMPARE(h.route(), QStringLiteral("resetPasswordFormPage"));
    }

    // What a failed change tells, in both languages: a refusal reads as a change
    // not made (never the service's English reason), no connection says so, and
    // an answer lost after the request went out says the password may have
    // been changed.
    void failedChangeTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("kind");  // 0 refused, 1 no connection, 2 answer lost
        QTest::addColumn<QString>("told");
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")}) {
            const bool en = lang == u"en";
            const QString lead = en ? QStringLiteral("An error occurred while changing the password")
                                    : QStringLiteral("Wystąpił błąd podczas zmiany hasła");
            QTest::addRow("%s refused", qPrintable(lang)) << lang << 0 << lead;
            QTest::addRow("%s no connection", qPrintable(lang))
                << lang << 1
                << lead + (en ? QStringLiteral(". No connection to the server. Try again.")
                              : QStringLiteral(". Brak połączenia z serwerem. Spróbuj ponownie."));
            QTest::addRow("%s answer lost", qPrintable(lang))
                << lang << 2
                << (en ? QStringLiteral("No answer came from the server. The password may have been changed.")
                       : QStringLiteral("Serwer nie odpowiedział. Hasło mogło zostać zmienione."));
        }
    }
    void failedChangeTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(QString, told);
        clearSnackBars();
        TzLanguage::instance().setLanguage(language);
        // Each kind starts as a network error; kind 0 turns it into a 422 auth refusal.
        supabase::Error error = supabase::Error::network(QStringLiteral("Connection refused"));
        if (kind == 0) {
            error.kind = supabase::ErrorKind::Auth;
            error.status = 422;
            error.code = QStringLiteral("weak_password");
            error.message = QStringLiteral("Password should be at least 6 characters.");
        }
        // Only kind 2 marks the request as sent, which is what separates a lost answer from no
        // connection.
        error.requestSent = kind == 2;
        NewPasswordResult result;
        result.end = NewPasswordEnd::Failed;
        result.error = error;
        // Called directly with a built result, so no backend is involved.
        tellNewPasswordEnd(result);
        QCOMPARE(snackTexts(), QStringList{told});
        // Resets the language so later cases read English texts.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(ResetPasswordFormPageTest)
#include "reset_password_form_page_test.moc"
