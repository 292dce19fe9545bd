// How the import judges the endpoint's answers, without a backend.

#include "contact_import_page/contact_import_logic.h"
#include "tessaro/localization/tz_localizations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace contactimport;

// Registers CheckVerdict as a metatype, so it can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(contactimport::CheckVerdict)

class ContactImportLogicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are English, so every test starts in English; tests that switch language
    // set English back at their end.
    void initTestCase() { TzLanguage::instance().setLanguage(QStringLiteral("en")); }

    // Each row gives an HTTP status and a raw body, and then the verdict, the text and the item
    // count that judgeAnswer must produce.
    void judgeAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<CheckVerdict>("verdict");
        QTest::addColumn<QString>("text");  // the message, or the file name when accepted
        QTest::addColumn<int>("count");
        // Expected when a rejection brings no usable message: a missing, blank or non-text
        // "message" all give this text.
        const QString fallback = QStringLiteral("The import service did not accept the file.");
        QTest::newRow("accepted") << 200 << QByteArray(R"({"type":"success","message":"","filename":"k.csv","data":[{"cid":"1"},{"cid":"2"}]})")
                                  << CheckVerdict::Accepted << QStringLiteral("k.csv") << 2;
        QTest::newRow("accepted, empty list") << 200 << QByteArray(R"({"type":"success","filename":"k.csv","data":[]})")
                                              << CheckVerdict::Accepted << QStringLiteral("k.csv") << 0;
        // 201 still counts as 2xx, and an object under "data" counts as a list of one, so the
        // count is 1.
        QTest::newRow("accepted, one item not in a list") << 201 << QByteArray(R"({"type":"success","filename":"k.csv","data":{"cid":"1"}})")
                                                          << CheckVerdict::Accepted << QStringLiteral("k.csv") << 1;
        // With no "filename", the accepted answer takes the name passed to judgeAnswer below,
        // "17.csv".
        QTest::newRow("accepted without a file name: the name sent")
            << 200 << QByteArray(R"({"type":"success","data":[]})") << CheckVerdict::Accepted << QStringLiteral("17.csv") << 0;
        // A success without "data" fails instead of being accepted with an empty list.
        QTest::newRow("accepted without data") << 200 << QByteArray(R"({"type":"success","filename":"k.csv"})")
                                               << CheckVerdict::Failed << QString() << 0;
        // The endpoint's message is passed on unchanged, markup included.
        QTest::newRow("rejected") << 200 << QByteArray(R"({"type":"error","message":"Line 3: <b>bad</b>","data":[]})")
                                  << CheckVerdict::Rejected << QStringLiteral("Line 3: <b>bad</b>") << 0;
        QTest::newRow("rejected without a message") << 200 << QByteArray(R"({"type":"error"})")
                                                    << CheckVerdict::Rejected << fallback << 0;
        QTest::newRow("rejected with a blank message") << 200 << QByteArray(R"({"type":"error","message":"  "})")
                                                       << CheckVerdict::Rejected << fallback << 0;
        // A "type" that is not the text "success" still rejects, and the numeric message falls
        // back to the fixed text.
        QTest::newRow("type not text") << 200 << QByteArray(R"({"type":1,"message":7})")
                                       << CheckVerdict::Rejected << fallback << 0;
        // Only a JSON object is judged: an HTML page and a JSON list both fail.
        QTest::newRow("an html page") << 200 << QByteArray("<html><body>Maintenance</body></html>")
                                      << CheckVerdict::Failed << QString() << 0;
        QTest::newRow("a JSON list") << 200 << QByteArray("[1,2]") << CheckVerdict::Failed << QString() << 0;
        // The status is judged before the body: a 500 with a success body fails, and a 401 with an
        // error body fails rather than rejects.
        QTest::newRow("server error with success") << 500 << QByteArray(R"({"type":"success","data":[]})")
                                                   << CheckVerdict::Failed << QString() << 0;
        QTest::newRow("unauthorised") << 401 << QByteArray(R"({"type":"error","message":"Unauthorized"})")
                                      << CheckVerdict::Failed << QString() << 0;
    }
    void judgeAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(CheckVerdict, verdict);
        QFETCH(QString, text);
        QFETCH(int, count);
        const CheckAnswer answer = contactimport::judgeAnswer(ApiCallResponse::fromHttpResponse(status, body),
                                                              QStringLiteral("17.csv"));
        QCOMPARE(answer.verdict, verdict);
        // Accepted rows compare the file name and all other rows the message; Failed rows expect
        // an empty message.
        QCOMPARE(verdict == CheckVerdict::Accepted ? answer.filename : answer.message, text);
        // Items come only with an accepted answer; every other row expects none.
        QCOMPARE(answer.items.size(), count);
    }

    void noAnswerFails()
    {
        // A default-built response, which carries no answer from the endpoint, must give Failed.
        QCOMPARE(contactimport::judgeAnswer(ApiCallResponse{}, QStringLiteral("a.csv")).verdict, CheckVerdict::Failed);
    }

    // The ID goes to the write as text, so that no digit is lost on the way.
    void writeRowsKeepEveryDigit()
    {
        // 9007199254740993 is 2^53+1, which a double cannot hold; as a JSON number it would come
        // out one lower, so the row must carry it as text.
        const QJsonArray rows = writeRows({{9007199254740993, QStringLiteral("a"), QString()}});
        const QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        // QJsonObject keeps its keys sorted, so alias comes first in the compact text, and an
        // empty description is written as "".
        QCOMPARE(json, QByteArray(R"([{"alias":"a","cid":"9007199254740993","description":""}])"));
        // The repeated 5 is dropped and the first-seen order kept, giving the IDs as texts.
        QCOMPARE(cidList({{5, {}, {}}, {6, {}, {}}, {5, {}, {}}}), (QJsonArray{QStringLiteral("5"), QStringLiteral("6")}));
    }

    // The backend stores texts of up to 20,000 characters (as it counts them:
    // a character outside the BMP is one); longer ones stop the import first.
    void textLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("fault");  // -1: accepted
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("polish");
        // One character outside the BMP, stored in a QString as two UTF-16 units; 20,000 of them
        // have a QString size of 40,000 yet must pass, since the limit counts characters.
        const QString astral = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("at the limit") << QString(20000, u'n') << QString(20000, u'd') << -1 << QString() << QString();
        QTest::newRow("astral at the limit") << astral.repeated(20000) << QString() << -1 << QString() << QString();
        // The faulty item is the second one (index 1), so the text says "Contact 2"; the number is
        // written as 20,000 in English and 20 000 in Polish.
        QTest::newRow("name past it") << QString(20001, u'n') << QString() << int(ItemFault::NameTooLong)
                                      << QStringLiteral("Nothing was imported. Contact 2 of the file: the name of ID "
                                                        "\"12\" is longer than 20,000 characters.")
                                      << QStringLiteral("Nic nie zaimportowano. Kontakt 2 z pliku: nazwa przy ID \"12\" "
                                                        "ma więcej niż 20 000 znaków.");
        // Only the description is too long here; the name "n" alone would pass.
        QTest::newRow("description past it")
            << QStringLiteral("n") << astral.repeated(20001) << int(ItemFault::DescriptionTooLong)
            << QStringLiteral("Nothing was imported. Contact 2 of the file: the description of ID \"12\" is longer "
                              "than 20,000 characters.")
            << QStringLiteral("Nic nie zaimportowano. Kontakt 2 z pliku: opis przy ID \"12\" ma więcej niż 20 000 "
                              "znaków.");
    }
    void textLimits()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(int, fault);
        QFETCH(QString, english);
        QFETCH(QString, polish);
        // The first item is always valid, so the faulty one sits at index 1 and a valid item comes
        // before it.
        const QJsonArray items{
            QJsonObject{{QStringLiteral("cid"), QStringLiteral("11")}, {QStringLiteral("name"), QStringLiteral("ok")}},
            QJsonObject{{QStringLiteral("cid"), QStringLiteral("12")},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("description"), description}}};
        const ItemCheck check = checkItems(items);
        if (fault < 0) {
            QVERIFY(!check.bad);
            QCOMPARE(check.items.size(), 2);
            QCOMPARE(check.items[1].alias, name);
            return;
        }
        QVERIFY(check.bad);
        // On any fault the list is empty, valid first item included, so nothing is imported in
        // part.
        QVERIFY(check.items.isEmpty());
        QCOMPARE(int(check.bad->fault), fault);
        QCOMPARE(check.bad->index, 1);
        QCOMPARE(badItemText(*check.bad), english);
        // The same BadItem is rendered again in Polish, then English is set back for the rows and
        // tests that follow.
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        QCOMPARE(badItemText(*check.bad), polish);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("question");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Import file is correct. Number of contacts: 12")
                            << QStringLiteral("Number of contacts added:4")
                            << QStringLiteral("Contact with ID already exists: 77. Add it anyway?");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Plik importu jest poprawny. Liczba kontaktów: 12")
                            << QStringLiteral("Liczba dodanych kontaktów: 4")
                            << QStringLiteral("Istnieje już kontakt z ID: 77. Czy mimo to go dodać?");
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, accepted);
        QFETCH(QString, added);
        QFETCH(QString, question);
        TzLanguage::instance().setLanguage(language);
        QCOMPARE(acceptedInstruction(12), accepted);
        QCOMPARE(addedCountText(4), added);
        QCOMPARE(duplicateQuestion(77), question);
        // The rejection title stays Polish in every language.
        QCOMPARE(rejectionTitle(), QStringLiteral("Import kontaktów"));
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }
};

// Runs the tests with a QCoreApplication; none of them needs a GUI.
QTEST_GUILESS_MAIN(ContactImportLogicTest)
#include "contact_import_logic_test.moc"
