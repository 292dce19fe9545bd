// What the user meets when the server stops answering: every action says so with
// our own error text, nothing is left spinning, sign-out still signs out, every
// screen whose load failed offers to load again (and does so when it is shown
// again), and once the server answers again everything works without a restart.
// The server is a second gateway of the local backend that each case stops and
// starts.

#include "account_page/account_page_widget.h"
#include "app_harness.h"
#include "app_state.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend_rows.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/flow/backend_errors.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/load_again_notice.h"
#include "components/frame/page_app_bar.h"
#include "contact_add_page/contact_add_page_widget.h"
#include "contact_edit_page/contact_edit_page_widget.h"
#include "components/flow/save_ends.h"
#include "contact_import_page/contact_import_page_widget.h"
#include "contact_import_page/contact_import_run.h"
#include "contact_list_page/contact_list_page_model.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/contact_list_test_fixture.h"
#include "contact_list_page/contact_list_view.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "create_account_page/create_account_page_widget.h"
#include "group_edit_page/group_edit_page_widget.h"
#include "login_page/login_page_widget.h"
#include "reset_password_page/reset_password_page_widget.h"
#include "screen_pushes.h"
#include "second_gateway.h"
#include "session_list_page/session_list_page_widget.h"
#include "settings_page/settings_page_widget.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/preferences_store.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/upload/upload_data.h"
#include "tessaro/widgets/tessaro_drop_down.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_text_field.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <QTimer>

#include <functional>

#include <memory>
#include <vector>

using namespace testsupport;
using cl_test::runRowAction;

namespace {
// Answers every question by calling `answer` first.
class AnsweringDialogs final : public DialogService
{
public:
    explicit AnsweringDialogs(std::function<bool()> answer) : m_answer(std::move(answer)) {}
    QCoro::Task<std::optional<bool>> show(TzDialogRequest) override { co_return m_answer(); }

private:
    std::function<bool()> m_answer;
};

const QString kNoConnection = QStringLiteral("No connection to the server. Try again.");

void press(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

// How a screen whose load failed is made to load again once the server is back.
enum class Again { Button, ShownAgain };

// Brings the current page back on screen: another screen on top, then back.
void showAgain(AppHarness &h)
{
    const QString route = h.route();
    pushNamed(QStringLiteral("accountPage"));
    QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("accountPage"); }));
    safePop();
    QVERIFY(waitUntil([&h, route] { return h.route() == route; }));
}

void loadAgain(AppHarness &h, LoadAgainNotice *notice, Again how)
{
    if (how == Again::ShownAgain) {
        showAgain(h);
    } else {
        QVERIFY(notice->isVisible());
        press(notice->button());
    }
}

// Spinners of the panel still shown.
int visibleSpinners(QWidget *panel)
{
    int n = 0;
    for (QWidget *w : panel->findChildren<QWidget *>(QStringLiteral("listSpinner")))
        n += w->isVisibleTo(panel) ? 1 : 0;
    return n;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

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

Q_DECLARE_METATYPE(Again)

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
        m_gateway.resume();
        QVERIFY(m_gateway.start());
        if (loggedIn())
            signOut();
    }
    void cleanupTestCase()
    {
        tearDown();
        m_gateway.stop();
    }

    // The ports another program holds are passed over: here every one of
    // 56300-56399, where the second gateway once had to find its port.
    void secondGatewayFindsAFreePortWhereOthersAreTaken()
    {
        std::vector<std::unique_ptr<QTcpServer>> held;
        for (int port = 56300; port < 56400; ++port) {
            auto server = std::make_unique<QTcpServer>();
            if (server->listen(QHostAddress::LocalHost, quint16(port)))
                held.push_back(std::move(server));
        }
        SecondGateway other;
        QVERIFY(other.start());
        const int port = QUrl(other.url()).port();
        QVERIFY2(port < 56300 || port >= 56400, qPrintable(other.url()));
        other.stop();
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

    // A window closed while the contact list still waits for a slow server goes
    // only once the list has loaded: nothing answers a page that is gone.
    void windowWaitsForASlowContactList()
    {
        const Account me = signUp();
        std::unique_ptr<QSignalSpy> loaded;
        {
            AppHarness h(QStringLiteral("/contacts"));
            auto *page = h.page<ContactListPageWidget>();
            QVERIFY(page);
            loaded = std::make_unique<QSignalSpy>(page, &ContactListPageWidget::loadingFinished);
            m_gateway.pause();
            // The server answers again only well after the window has begun to go.
            QTimer::singleShot(2500, this, [this] { m_gateway.resume(); });
            QVERIFY(loaded->isEmpty());
        }
        QCOMPARE(loaded->count(), 1);
        QCOMPARE(loaded->first().first().toBool(), true);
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

    // A reset request the server never gets is said, not passed over in silence.
    void resetRequestSaysSo()
    {
        AppHarness h(QStringLiteral("/password"));
        auto *page = h.page<ResetPasswordPageWidget>();
        QVERIFY(page);
        page->emailField()->setText(randomEmail());
        m_gateway.stop();
        press(page->sendButton());
        QVERIFY(waitUntil([] { return !snackTexts().isEmpty(); }));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("The password reset email was not sent. ") + kNoConnection});
        QVERIFY(waitUntil([page] { return !page->sendButton()->isLoading(); }));
        QCOMPARE(h.route(), QStringLiteral("resetPasswordPage"));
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

    // The history: the spinner ends, the error is said, "Load again" stands in the
    // list's place; with the server back the list fills by that button or by the
    // screen being shown again.
    void historyLoadsAgain_data() { againRows(); }
    void historyLoadsAgain()
    {
        QFETCH(Again, how);
        signUp();
        const qint64 book = addBook(QStringLiteral("History book"));
        const qint64 contact = addContact(book, {}, QStringLiteral("Office"));
        insertRow<SessionTable>(QJsonObject{{QStringLiteral("contact_id"), contact},
                                            {QStringLiteral("user_id"), currentUserUid()}});
        m_gateway.stop();
        AppHarness h(QStringLiteral("/sessions"));
        auto *page = h.page<SessionListPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->hasFailed(); }));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QVERIFY(page->spinner()->isHidden());
        QVERIFY(page->loadAgainNotice()->isVisible());
        QCOMPARE(page->loadAgainNotice()->message(), QStringLiteral("The connection history could not be loaded."));
        QCOMPARE(page->loadAgainNotice()->button()->shownText(), QStringLiteral("Load again"));

        QVERIFY(m_gateway.start());
        loadAgain(h, page->loadAgainNotice(), how);
        QVERIFY(waitUntil([page] { return page->hasAnswer(); }));
        QCOMPARE(page->entries().size(), 1);
        QCOMPARE(page->entries().first()->aliasText(), QStringLiteral("Office"));
        QVERIFY(!page->hasFailed());
        QVERIFY(page->loadAgainNotice()->isHidden());
        QVERIFY(page->spinner()->isHidden());
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
    }

    // Settings that could not be read are not offered as stored: the form gives
    // way to "Load again", so no empty field can be refused as "Field is required".
    void settingsLoadAgain_data() { againRows(); }
    void settingsLoadAgain()
    {
        QFETCH(Again, how);
        const Account me = signUp();
        QVERIFY(runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'stored://' where id = '%1'")
                           .arg(me.uid)));
        TzAppState::instance().setLang(QStringLiteral("en"));
        m_gateway.stop();
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QVERIFY(page->hasLoadFailed());
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QVERIFY(page->formBox()->isHidden());
        QVERIFY(page->saveButton()->isHidden());
        QVERIFY(page->loadAgainNotice()->isVisible());
        QCOMPARE(page->loadAgainNotice()->message(), QStringLiteral("Your settings could not be loaded."));
        QCOMPARE(page->urlPrefixField()->errorText(), QString());

        QVERIFY(m_gateway.start());
        loadAgain(h, page->loadAgainNotice(), how);
        QVERIFY(waitUntil([page] { return !page->hasLoadFailed() && page->formBox()->isVisible(); }));
        QVERIFY(page->loadAgainNotice()->isHidden());
        QVERIFY(page->saveButton()->isVisible());
        QCOMPARE(page->urlPrefixField()->text(), QStringLiteral("stored://"));
        QCOMPARE(page->languageDropDown()->shownText(), QStringLiteral("English"));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
    }

    // A Save that reaches no server, or whose update changes no row, says so and
    // is never "saved"; with the server back the same Save goes through.
    void settingsSaveFailureIsSaid_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("snack");
        QTest::newRow("server away") << true << kNoConnection;
        QTest::newRow("no row changed")
            << false << QStringLiteral("Nothing was changed: the item is gone or you may not change it.");
    }
    void settingsSaveFailureIsSaid()
    {
        QFETCH(bool, offline);
        QFETCH(QString, snack);
        const Account me = signUp();
        // The screen's read brings the row's prefix into the app: both hold it.
        QVERIFY(runSql(QStringLiteral("update public.\"user\" set connection_url_prefix = 'kept://' where id = '%1'")
                           .arg(me.uid)));
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("kept://"));
        AppHarness h(QStringLiteral("/settings"));
        auto *page = h.page<SettingsPageWidget>();
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QVERIFY(!page->hasLoadFailed());
        page->urlPrefixField()->setText(QStringLiteral("new-app://"));
        if (offline)
            m_gateway.stop();
        else
            QVERIFY(runSql(QStringLiteral("delete from public.\"user\" where id = '%1'").arg(me.uid)));
        clearSnackBars();
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(snackTexts(), QStringList{snack});
        QCOMPARE(h.route(), QStringLiteral("settingsPage"));
        QCOMPARE(TzAppState::instance().connectionUrlPrefix(), QStringLiteral("kept://"));
        QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("tz_connectionUrlPrefix")),
                 std::optional<QString>(QStringLiteral("kept://")));
        if (!offline)
            return;
        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(snackTexts().value(0), QStringLiteral("Settings saved"));
        QCOMPARE(sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'").arg(me.uid)),
                 QStringLiteral("new-app://"));
    }

    // A Save whose answer never comes, with the screen left meanwhile: once the
    // request times out the user is told, over the screen now shown, that it may
    // have been saved; nothing is pushed over that screen.
    void timedOutSaveOfALeftScreenIsTold()
    {
        signUp();
        AppHarness h(QStringLiteral("/contacts"));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        // The list's own reads take up to six connections: one still waiting when
        // the server freezes would hold back the save, which then never leaves.
        QVERIFY(waitUntil([&h] { return h.contactListsSettled(); }));
        h.router()->pushNamed(QStringLiteral("settingsPage"));
        QPointer<SettingsPageWidget> page;
        QVERIFY(waitUntil([&] {
            page = h.page<SettingsPageWidget>();
            return page && page->isLoaded();
        }));
        page->urlPrefixField()->setText(QStringLiteral("unknown://"));
        QNetworkAccessManager *network = SupaTessaro::client().network();
        const int timeout = network->transferTimeout();
        network->setTransferTimeout(1500);
        m_gateway.pause();
        clearSnackBars();
        page->saveButton()->click();
        QVERIFY(page->saveButton()->isLoading());
        h.router()->pop();
        QVERIFY(waitUntil([&] { return page.isNull(); }));
        QCOMPARE(h.route(), QStringLiteral("contactListPage"));
        const QString told = backendFailureText(BackendFailure::OutcomeUnknown, BackendOperation::Write);
        const bool said = waitUntil([&] { return snackTexts().contains(told); }, 20000);
        network->setTransferTimeout(timeout);
        m_gateway.resume();
        QVERIFY2(said, qPrintable(snackTexts().join(u'|')));
        QCOMPARE(snackTexts(), QStringList{told});
        QCOMPARE(h.route(), QStringLiteral("contactListPage"));
    }

    // The contact list and its side panel: no spinner left, the errors said once
    // each, "Load again" in both places; with the server back both fill again by
    // their buttons, or by the page being shown again after another screen.
    void contactListLoadsAgain_data() { againRows(); }
    void contactListLoadsAgain()
    {
        QFETCH(Again, how);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 group = addGroup(book, QStringLiteral("Servers"));
        addContact(book, group, QStringLiteral("pc-one"));
        const qint64 tag = addTag(QStringLiteral("urgent"));
        m_gateway.stop();
        AppHarness h(QStringLiteral("/contacts"));
        auto *list = h.page<ContactListPageWidget>();
        QVERIFY(list);
        QVERIFY(waitUntil([list] { return list->hasFinishedLoading(); }));
        auto *panel = list->findChild<ContactListSidePanel *>(QStringLiteral("sidePanelColumn"));
        QVERIFY(panel);
        QVERIFY(waitUntil([panel] { return panel->data()->isIdle(); }));
        QVERIFY(list->hasLoadFailed());
        QVERIFY(list->loadAgainNotice()->isVisible());
        QCOMPARE(list->loadAgainNotice()->message(), QStringLiteral("The contacts could not be loaded."));
        QVERIFY(panel->loadAgainNotice()->isVisible());
        QCOMPARE(panel->loadAgainNotice()->message(), QStringLiteral("The books and tags could not be loaded."));
        QCOMPARE(visibleSpinners(panel), 0);
        QVERIFY(waitUntil([] { return snackTexts().size() >= 2; }));
        QCOMPARE(sorted(snackTexts()), sorted({QStringLiteral("The contacts could not be loaded."), kNoConnection}));

        QVERIFY(m_gateway.start());
        if (how == Again::Button) {
            press(list->loadAgainNotice()->button());
            press(panel->loadAgainNotice()->button());
        } else {
            showAgain(h);
        }
        QVERIFY(waitUntil([list] { return list->hasFinishedLoading() && list->model().contacts.size() == 1; }));
        QVERIFY(!list->hasLoadFailed());
        QVERIFY(list->loadAgainNotice()->isHidden());
        QVERIFY(list->listView()->isVisible());
        QVERIFY(waitUntil([panel, book, group] {
            return panel->data()->isIdle() && panel->data()->ownBooks()
                   && panel->findChild<QWidget *>(QStringLiteral("ownGroup_%1").arg(group));
        }));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("ownBook_%1").arg(book)));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("tag_%1").arg(tag)));
        QVERIFY(panel->loadAgainNotice()->isHidden());
        QCOMPARE(visibleSpinners(panel), 0);
        QCOMPARE(snackTexts().size(), 2);
    }

    // The narrow window's drawer: opened while the server is away it says so;
    // opened again once the server is back, it loads what failed.
    void drawerLoadsAgainWhenOpenedAgain()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Narrow"));
        m_gateway.stop();
        AppHarness h(QStringLiteral("/contacts"), QSize(420, 800));
        auto *list = h.page<ContactListPageWidget>();
        QVERIFY(list);
        QVERIFY(waitUntil([list] { return list->hasFinishedLoading(); }));
        list->openDrawer();
        auto *panel = list->findChild<ContactListSidePanel *>(QStringLiteral("sidePanelDrawer"));
        QVERIFY(panel);
        QVERIFY(waitUntil([panel] { return panel->data()->isIdle() && panel->data()->hasFailures(); }));
        QVERIFY(panel->loadAgainNotice()->isVisible());
        QCOMPARE(visibleSpinners(panel), 0);
        QVERIFY(waitUntil([] { return snackTexts().contains(kNoConnection); }));
        list->closeDrawer();

        QVERIFY(m_gateway.start());
        list->openDrawer();
        QVERIFY(waitUntil([panel, book] {
            return panel->data()->isIdle() && panel->findChild<QWidget *>(QStringLiteral("ownBook_%1").arg(book));
        }));
        QVERIFY(!panel->data()->hasFailures());
        QVERIFY(panel->loadAgainNotice()->isHidden());
    }

    // A removal that reaches no server says so and removes nothing; with the
    // server back the same removal goes through.
    void contactRemovalSaysSo()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Removals"));
        const qint64 contact = addContact(book, {}, QStringLiteral("to-remove"));
        AppHarness h(QStringLiteral("/contacts"));
        auto *list = h.page<ContactListPageWidget>();
        QVERIFY(list);
        QVERIFY(waitUntil([list] { return list->hasFinishedLoading() && list->model().contacts.size() == 1; }));
        QVERIFY(list->model().canRemoveContact);
        // The side panel's reads end first: one cut off by the stop would say so too.
        QVERIFY(waitUntil([list] {
            const auto panels = list->findChildren<ContactListSidePanel *>();
            return std::all_of(panels.begin(), panels.end(), [](ContactListSidePanel *p) { return p->data()->isIdle(); });
        }));
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        m_gateway.stop();
        clearSnackBars();
        QVERIFY(runRowAction(list, &ContactListPageWidget::removeContact, 0));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QCOMPARE(h.page<ContactListPageWidget>(), list);
        QCOMPARE(list->model().contacts.size(), 1);
        QVERIFY(m_gateway.start());
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where id = %1").arg(contact)),
                 QStringLiteral("1"));
        dialogs.service().answer(true);
        clearSnackBars();
        QVERIFY(runRowAction(list, &ContactListPageWidget::removeContact, 0));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Contact has been removed")});
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where id = %1").arg(contact)),
                 QStringLiteral("0"));
    }

    // The contact screens whose opening read failed: a Save reads again instead
    // of doing nothing, and stops there so that the user sees what was read. The
    // add screen shows the book it read (the typed fields kept), and the next Save
    // stores the contact in it; the edit screen shows the stored contact, and the
    // next Save stores it.
    void contactAddSavesAfterAFailedOpening()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Office"));
        m_gateway.stop();
        AppHarness h(QStringLiteral("/contact/add"));
        auto *page = h.page<ContactAddPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QVERIFY(!page->model()->bookDropDownValue);
        page->model()->contactAliasField->setText(QStringLiteral("After the outage"));
        page->model()->contactIDField->setText(QStringLiteral("4242"));

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QCOMPARE(page->lastSaveEnd(), std::optional(ContactAddSaveEnd::NotLoaded));
        QCOMPARE(h.route(), QStringLiteral("contactAddPage"));
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(book));
        QCOMPARE(page->model()->contactAliasField->text(), QStringLiteral("After the outage"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("0"));
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(snackTexts().value(0), QStringLiteral("Contact has been added"));
        QCOMPARE(sqlValue(QStringLiteral("select alias || ' ' || cid from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("After the outage 4242"));
    }

    void contactEditReadsAgainAfterAFailedOpening()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Office"));
        const qint64 contact = addContact(book, {}, QStringLiteral("stored name"));
        TzAppState::instance().contactID = contact;
        m_gateway.stop();
        AppHarness h(QStringLiteral("/contact/edit"));
        auto *page = h.page<ContactEditPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::Failed));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([page] { return page->loadEnd() == std::optional(ContactEditLoadEnd::Loaded); }));
        QCOMPARE(page->model()->contactAliasField->text(), QStringLiteral("stored name"));
        QCOMPARE(h.route(), QStringLiteral("contactEditPage"));
        QVERIFY(snackTexts().isEmpty());

        page->model()->contactAliasField->setText(QStringLiteral("new name"));
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(snackTexts().value(0), QStringLiteral("Contact has been saved"));
        QCOMPARE(sqlValue(QStringLiteral("select alias from public.contact where id = %1").arg(contact)),
                 QStringLiteral("new name"));
    }

    // The edit-group screen whose read of its group failed: a Save reads it again
    // and stops, so that the columns the user never saw are not written blank (a
    // name typed meanwhile stays); the next Save stores it beside them.
    void groupEditReadsAgainAfterAFailedOpening()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Office"));
        const qint64 group = insertRow<GroupTable>({{QStringLiteral("book_id"), book},
                                                    {QStringLiteral("name"), QStringLiteral("stored")},
                                                    {QStringLiteral("description"), QStringLiteral("stored words")},
                                                    {QStringLiteral("active"), false}});
        TzAppState::instance().groupID = group;
        m_gateway.stop();
        AppHarness h(QStringLiteral("/group/edit"));
        auto *page = h.page<GroupEditPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QVERIFY(snackTexts().contains(kNoConnection));

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QTest::keyClicks(page->nameField()->lineEdit(), QStringLiteral("typed"));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(page->lastSaveEnd(), std::optional(GroupPageSaveEnd::NotLoaded));
        QCOMPARE(page->nameField()->text(), QStringLiteral("typed"));
        QCOMPARE(page->descriptionField()->text(), QStringLiteral("stored words"));
        QVERIFY(!page->activeSwitch()->isChecked());
        QCOMPARE(h.route(), QStringLiteral("groupEditPage"));
        QVERIFY(snackTexts().isEmpty());
        const QString columns = QStringLiteral("select concat_ws('|', name, description, book_id, active::text) "
                                               "from public.\"group\" where id = %1").arg(group);
        QCOMPARE(sqlValue(columns), QStringLiteral("stored|stored words|%1|false").arg(book));

        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(sqlValue(columns), QStringLiteral("typed|stored words|%1|false").arg(book));
    }

    // The edit-book screen whose opening read failed: a Save reads the book again
    // and stops, writing nothing the user has not seen; the next Save stores it.
    void bookEditReadsAgainAfterAFailedOpening()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Office"), QJsonObject{{QStringLiteral("description"), QStringLiteral("stored")}});
        TzAppState::instance().bookID = book;
        m_gateway.stop();
        AppHarness h(QStringLiteral("/book/edit"));
        auto *page = h.page<BookEditPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->loadState() == BookEditPageWidget::LoadState::Failed; }));
        // The book and the sharing list are read apart; both failures are said.
        QVERIFY(waitUntil([] { return snackTexts().size() == 2; }));
        QVERIFY(snackTexts().contains(kNoConnection));

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QCOMPARE(page->loadState(), BookEditPageWidget::LoadState::Loaded);
        QVERIFY(!page->lastSaveEnd());
        QCOMPARE(page->nameField()->text(), QStringLiteral("Office"));
        QCOMPARE(page->descriptionField()->text(), QStringLiteral("stored"));
        QCOMPARE(h.route(), QStringLiteral("bookEditPage"));
        QVERIFY(snackTexts().isEmpty());

        page->descriptionField()->setText(QStringLiteral("changed"));
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(sqlValue(QStringLiteral("select description from public.book where id = %1").arg(book)),
                 QStringLiteral("changed"));
    }

    // The import screen whose read of the books failed: Import reads them again
    // and shows the first book; the next Import stores into it.
    void importReadsTheBooksAgain()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Imports"));
        ScopedScriptedFilePicker picker;
        m_gateway.stop();
        AppHarness h(QStringLiteral("/contact/import"));
        auto *page = h.page<ContactImportPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->bookDropDown() != nullptr; }));
        QVERIFY(!page->model()->bookDropDownValue);
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        picker->next(PickedFile{QStringLiteral("kontakty.csv"), QByteArray("cid,name,description\n777001,Imported,about\n")});
        SignalWaiter checked(page, &ContactImportPageWidget::fileChecked);
        press(page->pickButton());
        QVERIFY(checked.wait());
        QCOMPARE(page->lastCheck(), std::optional(FileCheckEnd::Accepted));

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->importButton()));
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(book));
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("Imports"));
        QVERIFY(!page->lastRun());
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(pressAndWait(page->importButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("contactListPage"); }));
        QCOMPARE(snackTexts().value(0), QStringLiteral("Number of contacts added:1"));
        QCOMPARE(sqlValue(QStringLiteral("select alias from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("Imported"));
    }

    // An import whose answer is lost may have stored every contact: the user is
    // told so, and the write is noted, so that the lists read again.
    void importWhoseAnswerWasLostIsNoted()
    {
        signUp();
        const qint64 book = addBook(QStringLiteral("Imports"));
        const qint64 known = 2130706500;
        addContact(book, {}, QStringLiteral("known"), {{QStringLiteral("cid"), known}});
        QNetworkAccessManager *network = SupaTessaro::client().network();
        const int timeout = network->transferTimeout();
        // The duplicate query has answered once the question comes: the store
        // that follows is the call whose answer is lost.
        auto dialogs = std::make_unique<AnsweringDialogs>([&] {
            network->setTransferTimeout(1500);
            m_gateway.pause();
            return true;
        });
        DialogService::install(std::move(dialogs));
        QObject page;
        const QJsonObject item{{QStringLiteral("cid"), QString::number(known)},
                               {QStringLiteral("name"), QStringLiteral("again")},
                               {QStringLiteral("description"), QString()}};
        const quint64 before = StoredWrites::instance().generation();
        const ImportRunResult result =
            QCoro::waitFor(runImport(PageGuard(&page), ImportRunRequest{QJsonArray{item}, book, {}, defaultAvatarUrl()}));
        tellImportEnd(result);
        DialogService::install(nullptr);
        network->setTransferTimeout(timeout);
        m_gateway.resume();
        QCOMPARE(result.outcome, ImportRunOutcome::WriteFailed);
        QCOMPARE(snackTexts(), QStringList{backendFailureText(BackendFailure::OutcomeUnknown, BackendOperation::Write)});
        QVERIFY(StoredWrites::instance().generation() > before);
    }

    // Permissions of a named account whose read failed: Save reads the share
    // again instead of writing the switches it never showed.
    void permissionsReadAgainBeforeTheyAreWritten()
    {
        const Account reader = signUp();
        signUp();
        const qint64 book = addBook(QStringLiteral("Shared"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(book, reader.uid, QJsonObject{{QStringLiteral("contact_add"), true}});
        TzAppState::instance().bookID = book;
        TzAppState::instance().shareUserID = reader.uid;
        m_gateway.stop();
        AppHarness h(QStringLiteral("/book/perms"));
        auto *page = h.page<BookPermsPageWidget>();
        QVERIFY(page);
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        QCOMPARE(snackTexts(), QStringList{kNoConnection});
        QVERIFY(!page->addSwitch()->isChecked());

        QVERIFY(m_gateway.start());
        clearSnackBars();
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([page] { return page->isLoaded(); }));
        // What the screen said, should the read again have failed.
        QVERIFY2(page->addSwitch()->isChecked(), qPrintable(snackTexts().join(u'|')));
        QCOMPARE(page->emailField()->text(), reader.email);
        QCOMPARE(sqlValue(QStringLiteral("select contact_add from public.book_share where book_id = %1").arg(book)),
                 QStringLiteral("t"));
        QCOMPARE(h.route(), QStringLiteral("bookPermsPage"));
        QVERIFY(pressAndWait(page->frame()->mainButton()));
        QVERIFY(waitUntil([&h] { return h.route() == QStringLiteral("bookEditPage"); }));
        QCOMPARE(snackTexts().value(0), QStringLiteral("Nothing to save: no field was changed."));
        TzAppState::instance().shareUserID.clear();
    }

    // A Save pressed while the share is still being read waits for it and writes
    // the rights the screen then shows, never the switches' starting values.
    void permissionsSaveWaitsForTheRead()
    {
        const Account reader = signUp();
        signUp();
        const qint64 book = addBook(QStringLiteral("Shared"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(book, reader.uid, QJsonObject{{QStringLiteral("contact_add"), true}});
        TzAppState::instance().bookID = book;
        TzAppState::instance().shareUserID = reader.uid;
        ScreenPushes pushes;
        m_gateway.pause();
        BookPermsPageWidget page;
        page.show();
        QCoreApplication::processEvents();  // the read is on its way
        QVERIFY(!page.isLoaded());
        SignalWaiter saved(&page, &BookPermsPageWidget::saveEnded);
        page.frame()->mainButton()->click();
        m_gateway.resume();
        QVERIFY(saved.wait());
        // The rights shown are the ones read: nothing to write.
        QCOMPARE(page.lastSaveEnd(), std::optional(PermsSaveEnd::Unchanged));
        QVERIFY(page.addSwitch()->isChecked());
        QCOMPARE(sqlValue(QStringLiteral("select contact_add from public.book_share where book_id = %1").arg(book)),
                 QStringLiteral("t"));
        QCOMPARE(pushes.returns(), QStringList{QStringLiteral("bookEditPage")});
        TzAppState::instance().shareUserID.clear();
    }

    // The sharing list's read that fails says so while its screen is open, and
    // says nothing once the screen has been closed meanwhile.
    void sharesReadSaysSoOnlyWhileOpen_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("snacks");
        QTest::newRow("screen open") << false << QStringList{kNoConnection};
        QTest::newRow("screen closed meanwhile") << true << QStringList{};
    }
    void sharesReadSaysSoOnlyWhileOpen()
    {
        QFETCH(bool, closed);
        QFETCH(QStringList, snacks);
        signUp();
        const qint64 book = addBook(QStringLiteral("Shared"), QJsonObject{{QStringLiteral("shared"), true}});
        m_gateway.stop();
        auto page = std::make_unique<QObject>();
        // The read is sent at once; its failure arrives through the event loop.
        auto read = book_sharing::loadShares(PageGuard(page.get()), book);
        if (closed)
            page.reset();
        const auto load = QCoro::waitFor(std::move(read));
        QCOMPARE(load.end, closed ? book_sharing::SharesLoadEnd::Gone : book_sharing::SharesLoadEnd::Failed);
        // The flow shows nothing; the screen's tell function says the failure.
        QVERIFY(snackTexts().isEmpty());
        book_sharing::tellSharesLoad(load);
        QCOMPARE(snackTexts(), snacks);
    }

private:
    static void againRows()
    {
        QTest::addColumn<Again>("how");
        QTest::newRow("load again") << Again::Button;
        QTest::newRow("shown again") << Again::ShownAgain;
    }
};

QTEST_MAIN(BackendOutageTest)
#include "backend_outage_test.moc"
