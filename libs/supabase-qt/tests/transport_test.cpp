// What the client sends where, and how much it reads: redirects stay within
// the origin, credentials never go over plain http to another machine, and an
// oversized answer is cut off. The far side is a small server of the test's
// own, playing a host that answers with a redirect or a flood.

#include "test_support.h"

#include <supabase/auth_client.h>
#include <supabase/rows.h>

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <limits>

using namespace testsupport;
using supabase::Client;

namespace {

// Answers every request with the same bytes and keeps what it was sent.
class CannedServer : public QTcpServer
{
public:
    // Listens on the loopback address at a port the system picks, and url() reads that port back.
    explicit CannedServer(QByteArray answer) : m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // All pending connections are taken, since one newConnection signal can stand for
            // several.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    received += s->readAll();
                    // The answer goes out once per connection, as soon as the blank line ending
                    // the request's headers has arrived. Bytes that arrive later are still added
                    // to received, but they are not answered again.
                    if (!received.contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    s->write(m_answer);
                    // Closing ends an answer that carries no length of its own. A connection left
                    // open makes the client rely on the announced length or on its own limits.
                    if (closeAfterAnswer)
                        s->disconnectFromHost();
                });
                // Each socket is deleted once its peer has gone.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Holds what all connections sent, joined together, so a test can look for a secret in it.
    QByteArray received;
    bool closeAfterAnswer = true;

private:
    QByteArray m_answer;
};

// Every client in this file runs without automatic token refresh.
supabase::ClientOptions quiet()
{
    supabase::ClientOptions o;
    o.autoRefreshToken = false;
    return o;
}

}  // namespace

class TransportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The origin answers every request with a 307 pointing to the other server's /steal. Both
    // calls must fail rather than send their body again over there.
    void redirectsToAnotherOriginAreNotFollowed()
    {
        CannedServer elsewhere("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        const QByteArray redirect = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.url().toLatin1()
                                    + "/steal\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        CannedServer origin(redirect);
        QNetworkAccessManager network;
        // This is a plain manager with Qt's default redirect policy, so the check on elsewhere
        // shows whether the client itself lets the redirect through.
        Client c(QUrl(origin.url()), QStringLiteral("public-key"), &network, quiet());

        auto rpc = await(c.rpc(QStringLiteral("verify_book_password"),
                               QJsonObject{{QStringLiteral("password"), QStringLiteral("book-secret")}}));
        QVERIFY(!rpc.ok());
        auto signIn = await(c.auth()->signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("account-secret")));
        QVERIFY(!signIn.ok());
        QVERIFY(origin.received.contains("book-secret"));  // the request did go to the origin
        QCOMPARE(elsewhere.received, QByteArray());          // and nothing followed it elsewhere
    }

    // There are two ways to be too large. One header announces 1 GiB while a single byte follows.
    // The other streams 65 MiB with no length and ends by closing.
    void oversizedAnswersAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("close");
        QTest::newRow("announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n[")
            << false;
        QByteArray flood("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[");
        flood += QByteArray(65 << 20, ' ');  // past the 64 MiB the client reads
        QTest::newRow("streamed") << flood << true;
    }
    // Both rows must fail as network errors whose message contains "larger than". The announced
    // row keeps its connection open, so without a refusal the client would go on waiting for bytes
    // that never come.
    void oversizedAnswersAreCutOff()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        CannedServer flood(answer);
        flood.closeAfterAnswer = close;
        QNetworkAccessManager network;
        Client c(QUrl(flood.url()), QStringLiteral("public-key"), &network, quiet());
        auto r = await(c.from(QStringLiteral("contact")).select().execute());
        QVERIFY(!r.ok());
        QCOMPARE(r.error().kind, supabase::ErrorKind::Network);
        QVERIFY2(r.error().message.contains(QStringLiteral("larger than")), qPrintable(r.error().message));
    }

    // An answer that ends before its announced length, or before its last chunk,
    // is no answer: the call fails, and says the request had gone out.
    void cutAnswersAreFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("short of Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n12345");
        QTest::newRow("chunks without the last")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "8\r\n[{\"id\":1\r\n");
        QTest::newRow("chunk cut inside")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "10\r\n{\"id\":12");
        // An empty answer: the server writes nothing and closes once the headers have arrived.
        QTest::newRow("connection closed, no answer") << QByteArray();
    }
    void cutAnswersAreFailures()
    {
        QFETCH(QByteArray, answer);
        CannedServer cut(answer);
        QNetworkAccessManager network;
        Client c(QUrl(cut.url()), QStringLiteral("public-key"), &network, quiet());
        auto rpc = await(c.rpc(QStringLiteral("add_contact"), QJsonObject{{QStringLiteral("cid"), 1}}));
        QVERIFY(!rpc.ok());
        QCOMPARE(rpc.error().kind, supabase::ErrorKind::Network);
        // requestSent tells the caller that the request reached the server, which may have acted
        // on it.
        QVERIFY(rpc.error().requestSent);
        // The same cut answer on a read shows the failure does not depend on rpc.
        auto rows = await(c.from(QStringLiteral("contact")).select().execute());
        QVERIFY(!rows.ok());
        QCOMPARE(rows.error().kind, supabase::ErrorKind::Network);
    }

    // A whole answer, announced or chunked, still reads as one.
    void wholeAnswersStillRead_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 5\r\n\r\n12345");
        QTest::newRow("chunked")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\n123\r\n2\r\n45\r\n0\r\n\r\n");
        QTest::newRow("one chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\n12345\r\n0\r\n\r\n");
    }
    void wholeAnswersStillRead()
    {
        QFETCH(QByteArray, answer);
        CannedServer whole(answer);
        QNetworkAccessManager network;
        Client c(QUrl(whole.url()), QStringLiteral("public-key"), &network, quiet());
        auto rpc = await(c.rpc(QStringLiteral("add_contact")));
        QVERIFY2(rpc.ok(), rpc.ok() ? "" : qPrintable(rpc.error().toString()));
        // The body 12345 is a JSON number, read back as an integer.
        QCOMPARE(rpc->toInteger(), qint64(12345));
    }

    // Nothing went out when nobody listens; a request that went out and got no
    // answer in time may have been carried out.
    void whetherTheRequestWentOut()
    {
        // Listening and then closing finds a port with nobody on it, so the connection is refused
        // before any byte is sent.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 freePort = probe.serverPort();
        probe.close();
        QNetworkAccessManager network;
        Client refused(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(freePort)), QStringLiteral("public-key"),
                       &network, quiet());
        auto none = await(refused.rpc(QStringLiteral("add_contact")));
        QVERIFY(!none.ok());
        QCOMPARE(none.error().kind, supabase::ErrorKind::Network);
        // A refused connection means the call surely did not run.
        QVERIFY(!none.error().requestSent);

        // This server accepts and reads the request, but never answers and never closes.
        CannedServer silent{QByteArray()};
        silent.closeAfterAnswer = false;
        // With no data for 300 ms the manager aborts the transfer. By then the request had been
        // written, so requestSent is true.
        network.setTransferTimeout(300);
        Client slow(QUrl(silent.url()), QStringLiteral("public-key"), &network, quiet());
        auto late = await(slow.rpc(QStringLiteral("add_contact")));
        QVERIFY(!late.ok());
        QCOMPARE(late.error().kind, supabase::ErrorKind::Network);
        QVERIFY(late.error().requestSent);
    }

    void noCredentialsOverPlainHttpToAnotherMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("host name") << QStringLiteral("http://backend.example");
        QTest::newRow("address") << QStringLiteral("http://192.0.2.7:54321");
    }
    // Neither the key nor a password may cross plain http to another machine. Both calls must fail
    // without any request going out.
    void noCredentialsOverPlainHttpToAnotherMachine()
    {
        QFETCH(QString, url);
        RecordingNetwork network;
        Client c{QUrl(url), QStringLiteral("public-key"), &network, quiet()};
        auto rpc = await(c.rpc(QStringLiteral("f")));
        QVERIFY(!rpc.ok());
        QCOMPARE(rpc.error().kind, supabase::ErrorKind::Network);
        auto signIn = await(c.auth()->signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("secret-1")));
        QVERIFY(!signIn.ok());
        // Zero recorded requests shows the refusal comes before the manager is asked, not from a
        // failed connection.
        QCOMPARE(network.sent.size(), 0);
    }

    // toInteger gives 0 for NaN and for values no qint64 can hold, and truncates fractions toward
    // zero. An integer past 2^53, such as 2^53 + 1, which no double can hold, survives exactly.
    void numbersOutOfRangeHaveNoIntegerValue()
    {
        using supabase::Value;
        QCOMPARE(Value::fromJson(QJsonValue(1e300)).toInteger(), qint64(0));
        QCOMPARE(Value::fromJson(QJsonValue(-1e300)).toInteger(), qint64(0));
        QCOMPARE(Value::fromJson(QJsonValue(std::numeric_limits<double>::quiet_NaN())).toInteger(), qint64(0));
        QCOMPARE(Value::fromJson(QJsonValue(42.75)).toInteger(), qint64(42));
        QCOMPARE(Value::fromJson(QJsonValue(qint64(9007199254740993))).toInteger(), qint64(9007199254740993));
        // 2^63 lies one past the qint64 maximum, while -2^63 is the minimum itself, so the range
        // check is asymmetric.
        QVERIFY(!Value::isIntegerRange(9223372036854775808.0));
        QVERIFY(Value::isIntegerRange(-9223372036854775808.0));
    }
};

QTEST_GUILESS_MAIN(TransportTest)
#include "transport_test.moc"
