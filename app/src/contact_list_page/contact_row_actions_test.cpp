// The contact list's flows without a window, against the local backend: the
// removal and the connection of one contact, and the loading of the list (which
// reads the "CURRENT_VERSION" settings row).

#include "contact_list_page/contact_list_loader.h"
#include "contact_list_page/contact_list_test_fixture.h"
#include "contact_list_page/contact_row_actions.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/utils/utils.h"

#include <QHostAddress>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

using namespace cl_test;
using namespace contact_row_actions;
using namespace contact_list_loading;

Q_DECLARE_METATYPE(RemoveEnd)
Q_DECLARE_METATYPE(ConnectEnd)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

QStringList opened;       // the addresses handed to the system
bool openerTakes = true;  // whether a program took them

// Answers yes once the screen that asked has gone.
class ClosingDialogs final : public DialogService
{
public:
    explicit ClosingDialogs(QObject *screen) : m_screen(screen) {}
    QCoro::Task<std::optional<bool>> show(TzDialogRequest) override
    {
        delete m_screen;
        co_return true;
    }

private:
    QObject *m_screen;
};

// Loads the demo data scripts/run.sh gives its demo account into an account.
bool loadDemoData(const QString &owner)
{
    QProcess psql;
    psql.start(QStringLiteral("psql"),
               {BackendEnv::fromEnvironment().databaseUrl, QStringLiteral("-X"), QStringLiteral("-q"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-v"),
                QStringLiteral("owner=") + owner, QStringLiteral("-v"),
                QStringLiteral("avatar=http://127.0.0.1/img/default.png"), QStringLiteral("-f"),
                QStringLiteral(VORLUNE_DEMO_SQL)});
    if (!psql.waitForFinished(30000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        qWarning("demo data not loaded: %s", psql.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool contactExists(qint64 id)
{
    return sqlValue(QStringLiteral("select count(*) from public.contact where id = %1").arg(id)) == u"1";
}

int sessionsOf(qint64 contact)
{
    return sqlValue(QStringLiteral("select count(*) from public.session where contact_id = %1").arg(contact)).toInt();
}

ContactItem itemOf(qint64 id, qint64 cid)
{
    ContactItem item;
    item.id = id;
    item.cid = cid;
    return item;
}

LoadRequest ownListRequest(const Account &account)
{
    LoadRequest request;
    request.userId = account.uid;
    request.sortField = SortField::cid;
    request.sortOrder = SortOrder::DESC;
    return request;
}

// The steps a loading handed over, in their order.
struct StepLog
{
    QStringList steps;
    QList<qint64> arrivedCids;

    LoadSteps sink()
    {
        LoadSteps s;
        s.updateChecked = [this](QList<SettingsRow>, UpdateAnswer) { steps << QStringLiteral("update"); };
        s.unlockLost = [this](qint64) { steps << QStringLiteral("unlock lost"); };
        s.contactQueryStarted = [this] { steps << QStringLiteral("query"); };
        s.contactsArrived = [this](QList<ContactListViewRow> rows) {
            steps << QStringLiteral("rows");
            for (const auto &row : rows)
                arrivedCids << row.cid().value_or(0);
        };
        return s;
    }
};

}  // namespace

class ContactRowActionsTest : public QObject
{
    Q_OBJECT

    Account m_owner;
    Account m_stranger;
    qint64 m_book = 0;
    qint64 m_strangersBook = 0;
    qint64 m_strangersContact = 0;

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        if (BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("DATABASE_URL is not set (start the tests with scripts/test.sh).");
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        setUrlOpener([](const QString &address) {
            opened << address;
            return openerTakes;
        });
        m_stranger = signUp();
        m_strangersBook = insertBook(QStringLiteral("Theirs"));
        m_strangersContact = insertContact(m_strangersBook, 990, QStringLiteral("Not mine"));
        m_owner = signUp();
        m_book = insertBook(QStringLiteral("Mine"), true);
    }

    void init()
    {
        opened.clear();
        openerTakes = true;
    }

    void cleanupTestCase() { setUrlOpener({}); }

    // The question's answer, a contact the backend does not let the user remove,
    // and a screen that went while the question was open: only a yes on a shown
    // screen deletes, and only a deleted row counts as removed.
    void removal_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("screenGoes");
        QTest::addColumn<RemoveEnd>("end");
        QTest::newRow("yes") << std::optional<bool>(true) << true << false << RemoveEnd::Removed;
        QTest::newRow("no") << std::optional<bool>(false) << true << false << RemoveEnd::Cancelled;
        QTest::newRow("dismissed") << std::optional<bool>() << true << false << RemoveEnd::Cancelled;
        QTest::newRow("another account's contact") << std::optional<bool>(true) << false << false
                                                   << RemoveEnd::NotRemoved;
        QTest::newRow("screen gone meanwhile") << std::optional<bool>(true) << true << true << RemoveEnd::Gone;
    }
    void removal()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, own);
        QFETCH(bool, screenGoes);
        QFETCH(RemoveEnd, end);
        const qint64 contact = own ? insertContact(m_book, 901, QStringLiteral("Victim")) : m_strangersContact;
        auto *screen = new QObject;
        std::unique_ptr<QObject> keep(screenGoes ? nullptr : screen);
        std::optional<ScopedScriptedDialogs> scripted;
        if (screenGoes) {
            DialogService::install(std::make_unique<ClosingDialogs>(screen));
        } else {
            scripted.emplace();
            scripted->service().answer(answer);
        }
        const Removal removal = QCoro::waitFor(removeContact(PageGuard(screen), contact));
        if (screenGoes)
            DialogService::install(nullptr);
        QCOMPARE(removal.end, end);
        QVERIFY(!removal.error);
        QCOMPARE(contactExists(contact), end != RemoveEnd::Removed);
    }

    // The system is asked first; only an address a program took goes into the
    // history, and a history write the backend refuses is an end of its own.
    void connection_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("takes");
        QTest::addColumn<bool>("ownHistory");  // the history row is written for the signed-in user
        QTest::addColumn<ConnectEnd>("end");
        QTest::addColumn<QString>("handedOn");  // "" when nothing was handed to the system
        QTest::newRow("recorded") << QStringLiteral("rdp://") << true << true << ConnectEnd::Recorded
                                  << QStringLiteral("rdp://321");
        QTest::newRow("no prefix") << QString() << true << true << ConnectEnd::NoPrefix << QString();
        QTest::newRow("refused address") << QStringLiteral("C:\\tools\\") << true << true << ConnectEnd::Refused
                                         << QString();
        QTest::newRow("no program takes it") << QStringLiteral("rdp://") << false << true << ConnectEnd::NotOpened
                                             << QStringLiteral("rdp://321");
        QTest::newRow("history refused") << QStringLiteral("rdp://") << true << false << ConnectEnd::NotRecorded
                                         << QStringLiteral("rdp://321");
    }
    void connection()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, takes);
        QFETCH(bool, ownHistory);
        QFETCH(ConnectEnd, end);
        QFETCH(QString, handedOn);
        const qint64 contact = insertContact(m_book, 321, QStringLiteral("Target"));
        openerTakes = takes;
        const QString userId = ownHistory ? m_owner.uid : m_stranger.uid;
        const Connection connection = QCoro::waitFor(connectContact(itemOf(contact, 321), prefix, userId));
        QCOMPARE(connection.end, end);
        QCOMPARE(opened, handedOn.isEmpty() ? QStringList() : QStringList{handedOn});
        QCOMPARE(sessionsOf(contact), end == ConnectEnd::Recorded ? 1 : 0);
    }

    // The demo data's contacts, connected as the list connects them: read as a
    // client reads an address (a host of digits alone is an IPv4 number), each
    // address the system gets names a loopback or documentation host, never a
    // public one.
    void demoConnectionsStayOnThisMachine()
    {
        const Account demo = signUp();
        QVERIFY(loadDemoData(demo.uid));
        const QString prefix =
            sqlValue(QStringLiteral("select connection_url_prefix from public.\"user\" where id = '%1'").arg(demo.uid));
        QCOMPARE(prefix, QStringLiteral("rdp://"));
        const QStringList contacts = sqlValue(QStringLiteral("select c.id || ' ' || c.cid from public.contact c join "
                                                             "public.book b on b.id = c.book_id where b.user_id = '%1'")
                                                  .arg(demo.uid))
                                         .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(contacts.size(), 10);
        const QList<std::pair<QHostAddress, int>> offTheNet = {
            {QHostAddress(QStringLiteral("127.0.0.0")), 8},
            {QHostAddress(QStringLiteral("192.0.2.0")), 24},
            {QHostAddress(QStringLiteral("198.51.100.0")), 24},
            {QHostAddress(QStringLiteral("203.0.113.0")), 24},
        };
        for (const QString &line : contacts) {
            const QStringList idAndCid = line.split(u' ');
            const qint64 id = idAndCid.value(0).toLongLong();
            const qint64 cid = idAndCid.value(1).toLongLong();
            opened.clear();
            const Connection connection = QCoro::waitFor(connectContact(itemOf(id, cid), prefix, demo.uid));
            QCOMPARE(connection.end, ConnectEnd::Recorded);
            QCOMPARE(opened, QStringList{prefix + QString::number(cid)});
            const QHostAddress host(QUrl(opened.first()).host());
            QCOMPARE(host.protocol(), QAbstractSocket::IPv4Protocol);
            const bool stays = std::any_of(offTheNet.cbegin(), offTheNet.cend(),
                                           [&](const auto &net) { return host.isInSubnet(net.first, net.second); });
            QVERIFY2(stays, qPrintable(opened.first() + QStringLiteral(" dials ") + host.toString()));
        }
        signIn(m_owner);
    }

    // An own list: the steps in their order, the rows in the asked order, every
    // right.
    void loadingOfAnOwnList()
    {
        const Account me = signUp();
        const qint64 book = insertBook(QStringLiteral("Own"), true);
        for (qint64 cid : {5, 7, 6})
            insertContact(book, cid, QStringLiteral("c%1").arg(cid));
        QObject screen;
        StepLog log;
        const LoadEnd end = QCoro::waitFor(loadContactList(PageGuard(&screen), ownListRequest(me), log.sink()));
        QCOMPARE(log.steps, (QStringList{QStringLiteral("update"), QStringLiteral("query"), QStringLiteral("rows")}));
        QCOMPARE(log.arrivedCids, (QList<qint64>{7, 6, 5}));
        QCOMPARE(end.kind, LoadEndKind::Complete);
        QCOMPARE(end.step, LoadStep::Rights);
        QVERIFY(end.rights && *end.rights == contactlist::ownListRights());
        signIn(m_owner);
    }

    // A shared list whose book the user cannot see: the loading ends without
    // rights, and without a failure.
    void loadingOfAnUnseenSharedBook()
    {
        QObject screen;
        StepLog log;
        LoadRequest request = ownListRequest(m_owner);
        request.listShared = true;
        request.listBookId = m_strangersBook;
        const LoadEnd end = QCoro::waitFor(loadContactList(PageGuard(&screen), request, log.sink()));
        QCOMPARE(end.kind, LoadEndKind::NoBook);
        QCOMPARE(end.step, LoadStep::Rights);
        QVERIFY(!end.rights);
        QVERIFY(!end.error);
        QVERIFY(end.bookShareRows && end.bookShareRows->isEmpty());
        QVERIFY(end.bookRows && end.bookRows->isEmpty());
    }

    // The screen goes while the first read is out: nothing more is read and no
    // step is handed over.
    void loadingStopsWhenTheScreenGoes()
    {
        auto screen = std::make_unique<QObject>();
        StepLog log;
        auto loading = loadContactList(PageGuard(screen.get()), ownListRequest(m_owner), log.sink());
        screen.reset();
        const LoadEnd end = QCoro::waitFor(std::move(loading));
        QCOMPARE(end.kind, LoadEndKind::Gone);
        QVERIFY(log.steps.isEmpty());
    }
};

QTEST_MAIN(ContactRowActionsTest)
#include "contact_row_actions_test.moc"
