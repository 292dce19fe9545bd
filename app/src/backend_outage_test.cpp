// What the user meets when the server stops answering: every action says so with
// our own error text, nothing is left spinning, sign-out still signs out, and
// once the server answers again everything works without a restart. The server is
// a second gateway of the local backend that each case stops and starts.

#include "account_page/account_page_widget.h"
#include "app_harness.h"
#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "components/edit_page_frame.h"
#include "components/page_app_bar.h"
#include "create_account_page/create_account_page_widget.h"
#include "login_page/login_page_widget.h"
#include "second_gateway.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace testsupport;

namespace {
const QString kNoConnection = QStringLiteral("No connection to the server. Try again.");

void press(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

// A password sign-in outside the application: another session of the account.
// Returns its refresh token.
QString otherSession(const QString &url, const Account &account)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(url + QStringLiteral("/auth/v1/token?grant_type=password")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", BackendEnv::fromEnvironment().anonKey.toUtf8());
    QNetworkReply *reply = network.post(
        request, QJsonDocument(QJsonObject{{QStringLiteral("email"), account.email},
                                           {QStringLiteral("password"), account.password}})
                     .toJson());
    waitUntil([reply] { return reply->isFinished(); });
    const QString token =
        QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("refresh_token")).toString();
    reply->deleteLater();
    return token;
}

// Whether a refresh token still renews its session.
bool sessionAlive(const QString &url, const QString &refreshToken)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(url + QStringLiteral("/auth/v1/token?grant_type=refresh_token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("apikey", BackendEnv::fromEnvironment().anonKey.toUtf8());
    QNetworkReply *reply =
        network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}).toJson());
    waitUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status == 200;
}
} // namespace

class BackendOutageTest : public QObject
{
    Q_OBJECT

    SecondGateway m_gateway;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND();
        if (!m_gateway.start())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        connectBackend(m_gateway.url());
    }
    void init()
    {
        resetAppState();
        QVERIFY(m_gateway.start());
        clearSnackBars();
    }
    void cleanup()
    {
        QVERIFY(m_gateway.start());
        if (loggedIn())
            signOut();
    }
    void cleanupTestCase()
    {
        tearDown();
        m_gateway.stop();
    }

    void signInSaysSoAndWorksOnceTheServerIsBack()
    {
        const Account me = signUp();
        signOut();
        AppHarness h(QStringLiteral("/login"));
        auto *page = h.page<LoginPageWidget>();
        QVERIFY(page);
        page->emailField()->setText(me.email);
        page->passwordField()->setText(me.password);
        m_gateway.stop();
        press(page->signInButton());
        QVERIFY(waitUntil([] { return !snackTexts().isEmpty(); }));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
        QVERIFY(waitUntil([page] { return !page->signInButton()->isLoading(); }));
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
        QVERIFY(m_gateway.start());
        press(page->signInButton());
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(currentUserUid(), me.uid);
    }

    // A refused sign-in leaves the router listening: the next change of user is
    // not skipped.
    void refusedSignInKeepsTheNextChangeOfUser()
    {
        const Account me = signUp();
        signOut();
        AppHarness h(QStringLiteral("/login"));
        auto *page = h.page<LoginPageWidget>();
        page->emailField()->setText(me.email);
        page->passwordField()->setText(me.password + QStringLiteral("-wrong"));
        press(page->signInButton());
        QVERIFY(waitUntil([] { return !snackTexts().isEmpty(); }));
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
        QCOMPARE(h.route(), QStringLiteral("loginPage"));
    }

    void createAccountSaysSo()
    {
        AppHarness h(QStringLiteral("/register"));
        auto *page = h.page<CreateAccountPageWidget>();
        QVERIFY(page);
        const QString email = randomEmail();
        page->emailField()->setText(email);
        page->passwordField()->setText(QStringLiteral("Secret-123"));
        page->passwordConfirmField()->setText(QStringLiteral("Secret-123"));
        m_gateway.stop();
        press(page->createButton());
        QVERIFY(waitUntil([] { return !snackTexts().isEmpty(); }));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QCOMPARE(h.route(), QStringLiteral("createAccountPage"));
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
        QVERIFY(m_gateway.start());
        QVERIFY(waitUntil([page] { return !page->createButton()->isLoading(); }));
        press(page->createButton());
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QVERIFY(loggedIn());
    }

    // Sign-out ends this client's session and no other; without the server it
    // still signs this client out.
    void signOutEndsThisSessionOnly_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("server answers") << false;
        QTest::newRow("server away") << true;
    }
    void signOutEndsThisSessionOnly()
    {
        QFETCH(bool, offline);
        const Account me = signUp();
        const QString other = otherSession(m_gateway.url(), me);
        QVERIFY(!other.isEmpty());
        AppHarness h(QStringLiteral("/account"));
        auto *page = h.page<AccountPageWidget>();
        QVERIFY(page);
        if (offline)
            m_gateway.stop();
        press(page->frame()->appBar()->actionButton());
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("loginPage"); }));
        QVERIFY(!loggedIn());
        QCOMPARE(currentUserUid(), QString());
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(AppStateNotifier::instance().notifyOnAuthChange);
        QVERIFY(m_gateway.start());
        QVERIFY(sessionAlive(m_gateway.url(), other));
    }
};

QTEST_MAIN(BackendOutageTest)
#include "backend_outage_test.moc"
