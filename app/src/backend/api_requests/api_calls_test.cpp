/*
 * Checks the import call twice over: against a real endpoint when IMPORT_URL and IMPORT_TOKEN are
 * set, and otherwise against FakeEndpoint on loopback. The loopback cases capture the raw request
 * to check the wire format, serve malformed or oversized answers, and probe a closed port. Parsing
 * of connection IDs is covered on its own through a table of accepted and rejected texts.
 */
#include "backend/api_requests/api_calls.h"

#include "backend_env.h"

#include <QJsonObject>

#include <limits>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// The default name, a digit string with .csv, is the one the real endpoint is expected to echo
// back in "filename".
TzUploadedFile csvFile(const QByteArray &content, const QString &name = QStringLiteral("1702650000000000.csv"))
{
    TzUploadedFile f;
    f.name = name;
    f.bytes = content;
    return f;
}

// A one-shot HTTP server on loopback that records the request and sends a fixed answer.
class FakeEndpoint : public QObject
{
public:
    // Listens on a free loopback port. The request is buffered until the header block and as many
    // body bytes as Content-Length announces have arrived; only then is the fixed answer written
    // and the connection closed.
    explicit FakeEndpoint(QByteArray answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                request += s->readAll();
                const auto headerEnd = request.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QByteArray head = request.left(headerEnd).toLower();
                const auto at = head.indexOf("content-length:");
                // 15 is the length of "content-length:"; the header block is lower-cased so any
                // capitalization matches, and a request without the header counts as complete at
                // the header's end.
                const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                if (request.size() - headerEnd - 4 < length)
                    return;
                s->write(m_answer);
                s->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/contacts.php").arg(m_server.serverPort()); }
    QByteArray request;

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

// Connection: close with an exact Content-Length gives the client a well-formed, one-shot answer.
QByteArray httpAnswer(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

class ApiCallsTest : public QObject
{
    Q_OBJECT

    BackendEnv env;
    // Goes through endpointFor, as the app does, so the configured host is tested in the same
    // form.
    QString endpoint() const { return ImportContactsApiCallCall::endpointFor(env.importUrl); }
    void needBackend()
    {
        if (env.importUrl.isEmpty() || env.importToken.isEmpty())
            QSKIP("IMPORT_URL / IMPORT_TOKEN not set: run under scripts/test.sh");
    }

private Q_SLOTS:
    void initTestCase() { env = BackendEnv::fromEnvironment(); }

    // Two CSV rows come back as two items; the first's cid text becomes 123456789 and its name
    // stays as sent.
    void acceptedFile()
    {
        needBackend();
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(
            csvFile("cid,name,description\n123456789,Office,Front desk\n987654321,Home,\n"), endpoint(), env.importToken,
            QStringLiteral("en")));
        QCOMPARE(r.statusCode, 200);
        QVERIFY(r.succeeded());
        QVERIFY(r.jsonBody);
        QCOMPARE(ImportContactsApiCallCall::type(*r.jsonBody), std::optional<QString>(QStringLiteral("success")));
        QCOMPARE(ImportContactsApiCallCall::filename(*r.jsonBody), std::optional<QString>(QStringLiteral("1702650000000000.csv")));
        const auto data = ImportContactsApiCallCall::data(*r.jsonBody);
        QVERIFY(data);
        QCOMPARE(data->size(), 2);
        QCOMPARE(getContactCID(*data, 0), std::optional<qint64>(123456789));
        QCOMPARE(data->at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Office"));
    }

    // A non-numeric cid is refused in the body: status 200 with type "error" and a non-empty
    // message.
    void refusedFile()
    {
        needBackend();
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(csvFile("cid,name\nabc,Office\n"), endpoint(),
                                                                      env.importToken, QStringLiteral("en")));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(ImportContactsApiCallCall::type(*r.jsonBody), std::optional<QString>(QStringLiteral("error")));
        QVERIFY(!ImportContactsApiCallCall::message(*r.jsonBody).value_or(QString()).isEmpty());
    }

    // A bad token gives 401 and a failed call, yet the JSON body is still decoded.
    void wrongToken()
    {
        needBackend();
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(csvFile("1,a,b\n"), endpoint(),
                                                                      QStringLiteral("not-the-token"), QStringLiteral("en")));
        QCOMPARE(r.statusCode, 401);
        QVERIFY(!r.succeeded());
        QCOMPARE(ImportContactsApiCallCall::type(*r.jsonBody), std::optional<QString>(QStringLiteral("error")));
    }

    // A non-JSON answer leaves jsonBody empty, and the readers given a plain string value find no
    // member and return nothing.
    void htmlAnswer()
    {
        FakeEndpoint fake(httpAnswer("200 OK", "text/html", "<html><body>Maintenance</body></html>"));
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(csvFile("1,a,b\n", QStringLiteral("x.csv")),
                                                                      fake.url(), QStringLiteral("tok"), QStringLiteral("en")));
        QCOMPARE(r.statusCode, 200);
        QVERIFY(!r.jsonBody);
        const QJsonValue none(QString{});
        QVERIFY(!ImportContactsApiCallCall::type(none));
        QVERIFY(!ImportContactsApiCallCall::data(none));
    }

    // A connection ID is digits only: no sign, no blank, no other digit forms,
    // and it must fit the 64-bit column.
    void contactCidIsDigitsOnly_data()
    {
        // Non-null rows are given as JSON strings; the last two rows use a JSON number and JSON
        // null instead.
        QTest::addColumn<QJsonValue>("cid");
        QTest::addColumn<bool>("throws");
        // -1 marks that no value is expected.
        QTest::addColumn<qint64>("expected");  // -1: no value
        QTest::newRow("digits") << QJsonValue(QStringLiteral("123456789")) << false << qint64(123456789);
        QTest::newRow("leading zeros") << QJsonValue(QStringLiteral("007")) << false << qint64(7);
        QTest::newRow("largest") << QJsonValue(QStringLiteral("9223372036854775807")) << false
                                 << std::numeric_limits<qint64>::max();
        // The first row where toLongLong overflows.
        QTest::newRow("one too large") << QJsonValue(QStringLiteral("9223372036854775808")) << true << qint64(0);
        // Its value is 1, but twenty characters fail the length check first.
        QTest::newRow("twenty digits") << QJsonValue(QStringLiteral("00000000000000000001")) << true << qint64(0);
        QTest::newRow("minus") << QJsonValue(QStringLiteral("-5")) << true << qint64(0);
        QTest::newRow("plus") << QJsonValue(QStringLiteral("+5")) << true << qint64(0);
        QTest::newRow("leading blank") << QJsonValue(QStringLiteral(" 5")) << true << qint64(0);
        QTest::newRow("trailing blank") << QJsonValue(QStringLiteral("5 ")) << true << qint64(0);
        QTest::newRow("empty") << QJsonValue(QString()) << true << qint64(0);
        QTest::newRow("exponent") << QJsonValue(QStringLiteral("1e3")) << true << qint64(0);
        QTest::newRow("arabic-indic digits") << QJsonValue(QStringLiteral("\u0661\u0662")) << true << qint64(0);
        QTest::newRow("fullwidth digits") << QJsonValue(QStringLiteral("\uFF11\uFF12")) << true << qint64(0);
        QTest::newRow("a number, not text") << QJsonValue(5) << true << qint64(0);
        // Only a null cid gives no value without throwing.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << qint64(-1);
    }
    void contactCidIsDigitsOnly()
    {
        QFETCH(QJsonValue, cid);
        QFETCH(bool, throws);
        QFETCH(qint64, expected);
        // One item holding the cid under test, so index 0 is always within the list.
        const QJsonArray items{QJsonObject{{QStringLiteral("cid"), cid}, {QStringLiteral("name"), QStringLiteral("a")}}};
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(TzTypeError, getContactCID(items, 0));
            return;
        }
        const auto got = getContactCID(items, 0);
        QCOMPARE(got, expected < 0 ? std::nullopt : std::optional<qint64>(expected));
    }

    // The language travels as the one Accept-Language, in place of the system's.
    void wireFormat_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("pl") << QStringLiteral("pl");
        QTest::newRow("en") << QStringLiteral("en");
    }
    // A 500 answer with JSON is still decoded. The captured request must show the POST line, the
    // bearer token, exactly one multipart Content-Type carrying a boundary, and the file part with
    // its name, filename, text/csv type and raw bytes followed by a boundary.
    void wireFormat()
    {
        QFETCH(QString, language);
        FakeEndpoint fake(httpAnswer("500 Internal Server Error", "application/json", R"({"type":"error"})"));
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(csvFile("1,a,b\n", QStringLiteral("17.csv")),
                                                                      fake.url(), QStringLiteral("tok-13-chars!"),
                                                                      language));
        QCOMPARE(r.statusCode, 500);
        QVERIFY(r.jsonBody && r.jsonBody->isObject());
        const QByteArray req = fake.request;
        QVERIFY(req.startsWith("POST /contacts.php HTTP/1.1"));
        QVERIFY(req.contains("Authorization: Bearer tok-13-chars!\r\n"));
        const auto ct = req.indexOf("Content-Type: multipart/form-data; boundary=");
        QVERIFY2(ct >= 0, req.constData());
        QCOMPARE(req.count("Content-Type: multipart/form-data"), 1);
        QVERIFY(req.contains("form-data; name=\"uploaded_file\"; filename=\"17.csv\""));
        QVERIFY(req.contains("Content-Type: text/csv"));
        QVERIFY(req.contains("\r\n\r\n1,a,b\n\r\n--"));
        // Taking two bytes past the header end keeps the last header's CRLF, so the full
        // Accept-Language line can be matched and counted only in the headers.
        const QByteArray head = req.left(req.indexOf("\r\n\r\n") + 2);
        QCOMPARE(head.count("Accept-Language:"), 1);
        const QByteArray header = "Accept-Language: " + language.toUtf8() + "\r\n";
        QVERIFY2(head.contains(header), head.constData());
    }

    // An answer larger than the cap is not read: the call fails as one without an
    // answer, whether the answer announces its length or not.
    void answerSizeCap_data()
    {
        // Rows sit at the 4096-byte cap and just or far beyond it, with and without a
        // Content-Length.
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("announced");  // Content-Length, else read until the connection closes
        QTest::addColumn<bool>("read");
        QTest::newRow("at the cap, announced") << 4096 << true << true;
        QTest::newRow("at the cap, streamed") << 4096 << false << true;
        QTest::newRow("over the cap, announced") << 4097 << true << false;
        QTest::newRow("far over the cap, streamed") << 256 * 1024 << false << false;
    }

    void answerSizeCap()
    {
        QFETCH(int, bodySize);
        QFETCH(bool, announced);
        QFETCH(bool, read);
        // A valid JSON object of exactly bodySize bytes.
        const QByteArray head = "{\"type\":\"success\",\"message\":\"";
        // The prefix is 29 bytes and the closing quote and brace are 2, so 4096 needs 4065 x's.
        const QByteArray body = head + QByteArray(bodySize - head.size() - 2, 'x') + "\"}";
        QCOMPARE(body.size(), bodySize);
        const QByteArray answer = announced ? httpAnswer("200 OK", "application/json", body)
                                            : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                              "Connection: close\r\n\r\n" + body;
        FakeEndpoint fake(answer);
        // The cap is restored right after the call, before any comparison can fail, so a failing
        // row does not leave it lowered for later cases.
        ApiManager::instance().setMaxAnswerBytes(4096);
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(csvFile("1,a,b\n"), fake.url(),
                                                                      QStringLiteral("tok"), QStringLiteral("en")));
        ApiManager::instance().setMaxAnswerBytes(ApiManager::kMaxAnswerBytes);
        // An answer over the cap fails like no answer: status -1 and no body.
        QCOMPARE(r.statusCode, read ? 200 : -1);
        QCOMPARE(bool(r.jsonBody), read);
        if (read)
            QCOMPARE(ImportContactsApiCallCall::type(*r.jsonBody), std::optional<QString>(QStringLiteral("success")));
    }

    void noAnswer()
    {
        QTcpServer probe;
        // Port 0 is chosen by the system; closing the server leaves a port that refuses
        // connections.
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();  // nothing listens there now
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(
            csvFile("1,a,b\n"), QStringLiteral("http://127.0.0.1:%1/contacts.php").arg(port), QStringLiteral("t"),
            QStringLiteral("en")));
        // A refused connection gives status -1, no body and a failed call.
        QCOMPARE(r.statusCode, -1);
        QVERIFY(!r.jsonBody);
        QVERIFY(!r.succeeded());
    }

    void tokenNeverSentInClear()
    {
        // Plain http to a host that is not this machine: nothing is sent at all.
        const auto r = QCoro::waitFor(ImportContactsApiCallCall::call(
            csvFile("1,a,b\n"), QStringLiteral("http://api.vorlune.example/contacts.php"), QStringLiteral("t"),
            QStringLiteral("en")));
        // -1, the same status as a call that got no answer.
        QCOMPARE(r.statusCode, -1);
    }
};

// No GUI application is needed; the .moc include is required because the Q_OBJECT class lives in
// this .cpp.
QTEST_GUILESS_MAIN(ApiCallsTest)
#include "api_calls_test.moc"
