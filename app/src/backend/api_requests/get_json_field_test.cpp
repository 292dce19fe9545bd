/*
 * Qt Test cases for the JSON path reader and its casts, and for the answer readers of
 * ImportContactsApiCallCall and getContactCID. They also cover ApiManager's header, credential and
 * response rules, and TzUploadedFile's text form, equality and hash. Each table-driven case pairs
 * a _data slot that fills rows with the slot of the same name, which runs once per row.
 */
#include "backend/api_requests/api_calls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Text that does not parse as a JSON object gives an empty object.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class GetJsonFieldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paths()
    {
        const auto body = parse(R"({"type":"success","n":{"m":[1,2,{"k":"v"}]},"data":{"cid":"1"}})");
        QCOMPARE(getJsonField(body, QStringLiteral("$.type"))->toString(), QStringLiteral("success"));
        // n.m[2] is the object {"k":"v"}, so its member k is read.
        QCOMPARE(getJsonField(body, QStringLiteral("$.n.m[2].k"))->toString(), QStringLiteral("v"));
        QCOMPARE(getJsonField(body, QStringLiteral("$['type']"))->toString(), QStringLiteral("success"));
        QVERIFY(!getJsonField(body, QStringLiteral("$.missing")));
        // A string has no members, so the member step drops it and no value comes back.
        QVERIFY(!getJsonField(QJsonValue(QString()), QStringLiteral("$.type")));
        // Three items match [*], so they come back together as one array.
        QCOMPARE(getJsonField(body, QStringLiteral("$.n.m[*]"))->toArray().size(), 3);
        // A single object asked for as a list becomes a list of that one object.
        const auto data = getJsonField(body, QStringLiteral("$.data"), true);
        QVERIFY(data->isArray());
        QCOMPARE(data->toArray().size(), 1);
        QCOMPARE(data->toArray().first().toObject().value(QStringLiteral("cid")).toString(), QStringLiteral("1"));
        // m is already an array, so isForList returns it as it is, with its three items.
        QCOMPARE(getJsonField(body, QStringLiteral("$.n.m"), true)->toArray().size(), 3);
    }

    void casts()
    {
        QCOMPARE(castToType<qint64>(QJsonValue(3.0)), std::optional<qint64>(3));
        QVERIFY_THROWS_EXCEPTION(TzTypeError, castToType<qint64>(QJsonValue(3.5)));
        QCOMPARE(castToType<double>(QJsonValue(3.5)), std::optional<double>(3.5));
        QVERIFY(!castToType<QString>(std::nullopt));
        // JSON null reads as no value rather than throwing.
        QVERIFY(!castToType<QString>(QJsonValue(QJsonValue::Null)));
        QVERIFY_THROWS_EXCEPTION(TzTypeError, castToType<QString>(QJsonValue(7)));
    }

    void readers()
    {
        const auto ok = parse(R"({"type":"success","message":"OK","filename":"a.csv","data":[{"cid":"1"}]})");
        QCOMPARE(ImportContactsApiCallCall::type(ok), std::optional<QString>(QStringLiteral("success")));
        QCOMPARE(ImportContactsApiCallCall::message(ok), std::optional<QString>(QStringLiteral("OK")));
        QCOMPARE(ImportContactsApiCallCall::filename(ok), std::optional<QString>(QStringLiteral("a.csv")));
        // data is read as a list, here with its one item.
        QCOMPARE(ImportContactsApiCallCall::data(ok)->size(), 1);
        // The import screen passes "" for an answer that was not JSON.
        const QJsonValue none(QString{});
        QVERIFY(!ImportContactsApiCallCall::type(none));
        QVERIFY(!ImportContactsApiCallCall::message(none));
        QVERIFY(!ImportContactsApiCallCall::data(none));
        // A number where text is read throws instead of being converted.
        QVERIFY_THROWS_EXCEPTION(TzTypeError, ImportContactsApiCallCall::message(parse(R"({"message":5})")));
    }

    void contactCid_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<qint64>("cid");  // -1: no value
        QTest::addColumn<bool>("throws");
        // Only text of digits yields a cid; a null or absent cid, or a null item, yields no value.
        QTest::newRow("digits") << QByteArray(R"({"cid":"123456789"})") << qint64(123456789) << false;
        QTest::newRow("null cid") << QByteArray(R"({"cid":null})") << qint64(-1) << false;
        QTest::newRow("no cid") << QByteArray(R"({"name":"x"})") << qint64(-1) << false;
        QTest::newRow("null item") << QByteArray("null") << qint64(-1) << false;
        // Text with letters, empty text and a JSON number all throw.
        QTest::newRow("letters") << QByteArray(R"({"cid":"12a"})") << qint64(0) << true;
        QTest::newRow("number") << QByteArray(R"({"cid":123})") << qint64(0) << true;
        QTest::newRow("empty") << QByteArray(R"({"cid":""})") << qint64(0) << true;
    }
    void contactCid()
    {
        QFETCH(QByteArray, item);
        QFETCH(qint64, cid);
        QFETCH(bool, throws);
        // Each row is wrapped in an array so that getContactCID reads item 0.
        const QJsonArray list = QJsonDocument::fromJson("[" + item + "]").array();
        if (throws) {
            QVERIFY_THROWS_EXCEPTION(TzTypeError, getContactCID(list, 0));
            return;
        }
        const auto got = getContactCID(list, 0);
        // -1 stands for no value in the table.
        QCOMPARE(got.value_or(-1), cid);
    }

    void createBodyKeepsOwnContentType()
    {
        // The letter case differs from "Content-Type", so this also checks the case-insensitive
        // match.
        const auto h = ApiManager::createBody({{QStringLiteral("CONTENT-type"), QStringLiteral("x/y")}});
        QCOMPARE(h.size(), 1);
        const auto added = ApiManager::createBody({{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}});
        QCOMPARE(added.size(), 2);
        // The default is appended after the caller's headers.
        QCOMPARE(added[1].second, QStringLiteral("multipart/form-data"));
    }

    void credentialsOnlyOverSafeTransport_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.vorlune.example/contacts.php" << true;
        // A loopback address passes over plain http on any port.
        QTest::newRow("loopback") << "http://127.0.0.1:54321/contacts.php" << true;
        QTest::newRow("localhost") << "http://localhost:8080/contacts.php" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080/x" << true;
        QTest::newRow("plain http") << "http://api.vorlune.example/contacts.php" << false;
        // A private-network address is not loopback, so plain http is refused there too.
        QTest::newRow("lan http") << "http://192.168.1.5/contacts.php" << false;
    }
    void credentialsOnlyOverSafeTransport()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(ApiManager::mayCarryCredentials(QUrl(url)), allowed);
    }

    void endpointAddress()
    {
        // A bare base address gets "/contacts.php" appended.
        QCOMPARE(ImportContactsApiCallCall::endpointFor(QStringLiteral("https://api.vorlune.example")),
                 QStringLiteral("https://api.vorlune.example/contacts.php"));
        QCOMPARE(ImportContactsApiCallCall::endpointFor(QStringLiteral("http://127.0.0.1:9/")),
                 QStringLiteral("http://127.0.0.1:9/contacts.php"));
        // An address that already ends in contacts.php is kept as given.
        QCOMPARE(ImportContactsApiCallCall::endpointFor(QStringLiteral("http://127.0.0.1:9/import/contacts.php")),
                 QStringLiteral("http://127.0.0.1:9/import/contacts.php"));
    }

    void responseDecoding()
    {
        // An error status still has its JSON body decoded.
        auto r = ApiCallResponse::fromHttpResponse(500, R"({"type":"error"})");
        QCOMPARE(r.statusCode, 500);
        QVERIFY(!r.succeeded());
        QVERIFY(r.jsonBody && r.jsonBody->isObject());
        // HTML is not JSON, so status 200 counts as succeeded but has no body.
        r = ApiCallResponse::fromHttpResponse(200, "<html><body>Oops</body></html>");
        QVERIFY(r.succeeded());
        QVERIFY(!r.jsonBody);
        // A bare JSON string is read through the array wrapping.
        r = ApiCallResponse::fromHttpResponse(200, "\"text\"");
        QCOMPARE(r.jsonBody->toString(), QStringLiteral("text"));
    }

    void uploadedFileValue()
    {
        TzUploadedFile a;
        // Missing fields print as null, and the trailing ",)" is part of the form.
        QCOMPARE(a.toString(), QStringLiteral("TzUploadedFile(name: null, bytes: null, height: null, width: null, blurHash: null,)"));
        a.name = QStringLiteral("1.png");
        a.bytes = QByteArray("abc");
        // bytes prints its count, here 3, not its content.
        QCOMPARE(a.toString(), QStringLiteral("TzUploadedFile(name: 1.png, bytes: 3, height: null, width: null, blurHash: null,)"));
        TzUploadedFile b = a;
        QVERIFY(a == b);
        // Equal values must hash alike.
        QCOMPARE(qHash(a), qHash(b));
        b.width = 2;
        // Changing one field is enough to make two files unequal.
        QVERIFY(!(a == b));
    }
};

// Runs the slots with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(GetJsonFieldTest)
#include "get_json_field_test.moc"
