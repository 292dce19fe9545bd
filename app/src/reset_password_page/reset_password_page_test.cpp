/*
 * Qt Test cases for the password-reset request screen, opened through AppHarness on the
 * "/password" route and given a fresh app state before each case. They cover validation while
 * typing, a blocked send, the two links, the photo by window width and the texts of a failed
 * request. They end with a real reset mail read back from the gateway's outbox. That last case
 * switches the client to another gateway, so it has to stay last.
 */
#include "app_harness.h"
#include "components/frame/link_line.h"
#include "components/frame/sign_in_frame.h"
#include "my_app.h"
#include "reset_password_page/reset_password_page_model.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QLabel>

#include <QTest>

using namespace testsupport;

class ResetPasswordPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every case needs the local backend, so without it the whole class is skipped, not
        // failed.
        if (!startBackend())
            QSKIP("local backend not configured (run scripts/test.sh)");
    }
    void cleanupTestCase() { tearDown(); }
    void init() { resetAppState(); }

    // The form validates all the time, from the first frame on.
    void alwaysValidating()
    {
        AppHarness h(QStringLiteral("/password"));
        auto *page = h.page<ResetPasswordPageWidget>();
        QVERIFY(page);
        // QTRY is needed here because the first validation runs from a zero-delay timer after
        // construction.
        QTRY_COMPARE(page->emailField()->errorText(), QStringLiteral("Field is required"));
        QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("a"));
        QCOMPARE(page->emailField()->errorText(), QStringLiteral("Invalid e-mail address"));
        QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("@b.pl"));
        QCOMPARE(page->emailField()->errorText(), QString());
        QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral(" "));
        QCOMPARE(page->emailField()->errorText(), QStringLiteral("Invalid e-mail address"));
    }

    void invalidAddressSendsNothing()
    {
        AppHarness h(QStringLiteral("/password"));
        auto *page = h.page<ResetPasswordPageWidget>();
        // The leading blank fails validation, so the send ends Invalid, no request goes out and no
        // snack bar appears.
        page->emailField()->setText(QStringLiteral(" a@b.pl"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // The button stays loading until its action has finished; only after that is the empty
        // snack list meaningful.
        QTRY_VERIFY(!page->sendButton()->isLoading());
        QVERIFY(snackTexts().isEmpty());
    }

    void linksPushTheirRoutes()
    {
        AppHarness h(QStringLiteral("/password"));
        auto *page = h.page<ResetPasswordPageWidget>();
        QCOMPARE(page->signUpLine()->linkLabel()->text(), QStringLiteral("Sign Up here"));
        // Each link pushes its route; safePop comes back, so the second link is clicked on a fresh
        // page from the harness.
        QTest::mouseClick(page->signInLine()->linkLabel(), Qt::LeftButton);
        QTRY_COMPARE(h.route(), QStringLiteral("loginPage"));
        safePop();
        QTRY_COMPARE(h.route(), QStringLiteral("resetPasswordPage"));
        QTest::mouseClick(h.page<ResetPasswordPageWidget>()->signUpLine()->linkLabel(), Qt::LeftButton);
        QTRY_COMPARE(h.route(), QStringLiteral("createAccountPage"));
    }

    void photoOnlyOnWideWindows()
    {
        // At 800 wide the photo shows and at 766 it does not, so the width where it switches lies
        // somewhere from 767 to 800.
        AppHarness wide(QStringLiteral("/password"), QSize(800, 700));
        QTRY_VERIFY(wide.page<ResetPasswordPageWidget>()->frame()->photoShown());
        AppHarness narrow(QStringLiteral("/password"), QSize(766, 700));
        QTRY_VERIFY(!narrow.page<ResetPasswordPageWidget>()->frame()->photoShown());
    }
    // What a request that failed tells, in both languages: our own words, never
    // the server's; an answer lost after the request went out says the e-mail
    // may have been sent. Other ends tell nothing here (the authentication
    // manager says sent or refused).
    void failedRequestTexts_data()
    {
        QTest::addColumn<QString>("language");
        // Kind 0 replaces the default network error with a decode error, and kind 2 keeps the
        // network error but marks the request as sent.
        QTest::addColumn<int>("kind");  // 0 an answer not understood, 1 no connection, 2 answer lost
        QTest::addColumn<QString>("told");
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")}) {
            const bool en = lang == u"en";
            const QString lead = en ? QStringLiteral("The password reset email was not sent")
                                    : QStringLiteral("E-mail z resetem hasła nie został wysłany");
            // The decode error's own text, markup included, must not appear; only the lead and a
            // period remain.
            QTest::addRow("%s answer not understood", qPrintable(lang)) << lang << 0 << lead + u'.';
            QTest::addRow("%s no connection", qPrintable(lang))
                << lang << 1
                << lead + (en ? QStringLiteral(". No connection to the server. Try again.")
                              : QStringLiteral(". Brak połączenia z serwerem. Spróbuj ponownie."));
            QTest::addRow("%s answer lost", qPrintable(lang))
                << lang << 2
                << (en ? QStringLiteral("No answer came from the server. The email may have been sent.")
                       : QStringLiteral("Serwer nie odpowiedział. E-mail mógł zostać wysłany."));
        }
    }
    void failedRequestTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(QString, told);
        clearSnackBars();
        TzLanguage::instance().setLanguage(language);
        // Every kind starts from a network error. Kind 0 swaps it for a decode error, and only
        // kind 2 marks the request as already sent.
        supabase::Error error = supabase::Error::network(QStringLiteral("Connection refused"));
        if (kind == 0)
            error = supabase::Error::decode(QStringLiteral("Unexpected answer <b>from</b> the server"));
        error.requestSent = kind == 2;
        ResetRequestResult result;
        result.end = ResetRequestEnd::Failed;
        result.error = error;
        tellResetRequestEnd(result);
        QCOMPARE(snackTexts(), QStringList{told});
        clearSnackBars();
        // With no error attached, each of the other ends has to leave the snack list empty.
        for (ResetRequestEnd end : {ResetRequestEnd::Sent, ResetRequestEnd::Refused, ResetRequestEnd::Invalid,
                                    ResetRequestEnd::Gone})
            tellResetRequestEnd(ResetRequestResult{end, std::nullopt});
        QVERIFY(snackTexts().isEmpty());
        // Set back to English, because later cases compare English texts.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // The confirming gateway writes its mails to the outbox: the reset mail of a
    // real account lands there, and the manager's snack bar says it was sent.
    // Last: it moves the client to the confirming gateway for the rest of the run.
    void resetMailLandsInOutbox()
    {
        // Both the gateway URL and its outbox folder are needed; either one empty skips the case.
        const BackendEnv env = BackendEnv::fromEnvironment();
        if (env.confirmUrl.isEmpty() || env.outboxDir.isEmpty())
            QSKIP("no confirming gateway");
        // An account that exists on the shared database (made through the plain gateway).
        const Account account = signUp();
        QVERIFY(!account.email.isEmpty());
        signOut();
        connectBackend(env.confirmUrl);

        AppHarness h(QStringLiteral("/password"));
        auto *page = h.page<ResetPasswordPageWidget>();
        page->emailField()->setText(account.email);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // The round trip to the service can be slow, hence the 15 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts().isEmpty(), 15000);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Password reset email sent!")});
        // The mail can reach the outbox after the snack bar shows, so this waits again; the newest
        // mail to the address is the one checked.
        QTRY_VERIFY_WITH_TIMEOUT(!outboxMails(account.email).isEmpty(), 5000);
        const QJsonObject mail = outboxMails(account.email).last();
        QCOMPARE(mail.value(QStringLiteral("type")).toString(), QStringLiteral("recovery"));
        QVERIFY(!mail.value(QStringLiteral("link")).toString().isEmpty());
        // The screen stays as it was.
        QCOMPARE(h.route(), QStringLiteral("resetPasswordPage"));
        QCOMPARE(page->emailField()->text(), account.email);
    }
};

QTEST_MAIN(ResetPasswordPageTest)
#include "reset_password_page_test.moc"
