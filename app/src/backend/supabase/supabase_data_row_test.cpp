// Column decoding of rows: the rules every getter relies on.

#include "backend/supabase/database/database.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {
// Parses JSON text into an object; text that is not a JSON object gives an empty object.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
}  // namespace

class SupabaseDataRowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fraction in an integer column is rounded half away from zero (7.5 to 8, -2.5 to -3) and
    // does not fail. The last row, 2^53 + 1, has no exact double, so it comes back unchanged only
    // if the getter reads the integer the JSON parser kept and not a double.
    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("7.0") << QByteArray("7.0") << qint64(7);
        QTest::newRow("7.5 rounds up") << QByteArray("7.5") << qint64(8);
        QTest::newRow("2.5 away from zero") << QByteArray("2.5") << qint64(3);
        QTest::newRow("-2.5 away from zero") << QByteArray("-2.5") << qint64(-3);
        QTest::newRow("large id exact") << QByteArray("9007199254740993") << qint64(9007199254740993LL);
    }
    void wholeNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        // The number text is spliced in raw, so the parser sees exactly the literal under test.
        // "name" is present so that the required column raises no decode error of its own.
        const TagRow row(QJsonDocument::fromJson("{\"id\":" + json + ",\"name\":\"x\"}").object());
        QCOMPARE(row.id(), expected);
        QVERIFY(!row.decodeError());
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");  // invalid: null
        // Every zoned case names this same instant: 15:03:07 with "+01" lands on it too, and the
        // microseconds .123456 survive only as 123 ms.
        const QDateTime utc(QDate(2025, 2, 5), QTime(14, 3, 7), QTimeZone::utc());
        QTest::newRow("offset") << QStringLiteral("2025-02-05T14:03:07+00:00") << utc;
        QTest::newRow("Z") << QStringLiteral("2025-02-05T14:03:07Z") << utc;
        QTest::newRow("micros") << QStringLiteral("2025-02-05T14:03:07.123456+00:00") << utc.addMSecs(123);
        QTest::newRow("hour offset") << QStringLiteral("2025-02-05T15:03:07+01") << utc;
        QTest::newRow("no offset is local")
            << QStringLiteral("2025-02-05T14:03:07") << QDateTime(QDate(2025, 2, 5), QTime(14, 3, 7), Qt::LocalTime);
        // Text that cannot be parsed yields no value, yet dateTimes() still requires decodeError
        // to stay empty.
        QTest::newRow("not a date") << QStringLiteral("yesterday") << QDateTime();
    }
    void dateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const SessionListViewRow row(QJsonObject{{QStringLiteral("added"), text}});
        const auto added = row.added();
        QVERIFY(!row.decodeError());
        if (!expected.isValid()) {
            QVERIFY(!added.has_value());
            return;
        }
        QVERIFY(added.has_value());
        // Instants are compared by epoch milliseconds because the expected values are in UTC while
        // the getter returns local time, as the next check requires.
        QCOMPARE(added->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(added->timeSpec(), Qt::LocalTime);
    }

    // Each case must fail validate() with a Decode error. "7" as text is not coerced to a number,
    // and 1e300 is outside the 64-bit range even after rounding.
    void wrongKindsAreTypedErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text in int column") << QByteArray(R"({"id":"7","name":"x"})");
        QTest::newRow("number in text column") << QByteArray(R"({"id":7,"name":5})");
        QTest::newRow("missing non-null column") << QByteArray(R"({"id":7})");
        QTest::newRow("null in non-null column") << QByteArray(R"({"id":7,"name":null})");
        QTest::newRow("number beyond any id") << QByteArray(R"({"id":1e300,"name":"x"})");
    }
    void wrongKindsAreTypedErrors()
    {
        QFETCH(QByteArray, json);
        const TagRow row(QJsonDocument::fromJson(json).object());
        QVERIFY(row.validate().has_value());
        QCOMPARE(row.validate()->kind, supabase::ErrorKind::Decode);
        // Reading anyway gives defaults, and the failure is recorded, not thrown.
        (void)row.id();
        (void)row.name();
        QVERIFY(row.decodeError().has_value());
        QVERIFY(row.decodeError()->message.contains(QStringLiteral("tag")));
    }

    void nullableColumns()
    {
        const BookListViewRow book(obj(R"({"id":1,"name":"B"})"));
        QCOMPARE(book.hasContacts(), std::nullopt);
        QCOMPARE(book.hasGroups(), std::nullopt);
        const ContactRow contact(obj(R"({"id":1,"cid":5,"alias":"a","book_id":2,"group_id":null,
                                         "active":true,"favourite":false,"hidden":false})"));
        // group_id is null but nullable, so validate() returns no error and groupId() is nullopt,
        // not 0.
        QVERIFY(!contact.validate());
        QCOMPARE(contact.groupId(), std::nullopt);
        QCOMPARE(contact.getField<qint64>(QStringLiteral("id")), std::optional<qint64>(1));
        const ContactListViewRow listed(obj(R"({"id":1,"alias":"a"})"));
        QVERIFY(listed.validate().has_value());  // "hidden" is required by the contact list
    }

    void latLngAndTime()
    {
        // Coordinates are accepted under "lat" or "latitude" and "lng" or "longitude", either as
        // an object or as a string holding JSON text (column c). A latitude given as text, as in
        // b, yields nothing.
        const ContactRow row(obj("{\"a\":{\"latitude\":1,\"lng\":2},\"b\":{\"lat\":\"1\",\"lng\":2},"
                                 "\"c\":\"{\\\"lat\\\":3,\\\"longitude\\\":4}\"}"));
        QCOMPARE(row.getField<LatLng>(QStringLiteral("a")), std::optional<LatLng>(LatLng{1.0, 2.0}));
        QCOMPARE(row.getField<LatLng>(QStringLiteral("b")), std::nullopt);
        QCOMPARE(row.getField<LatLng>(QStringLiteral("c")), std::optional<LatLng>(LatLng{3.0, 4.0}));
        QCOMPARE(LatLng({1, 2}).toString(), QStringLiteral("LatLng(lat: 1, lng: 2)"));

        // A bare time gets today's date attached, and its ISO form carries milliseconds. Text that
        // is not a time prints as the empty string.
        const PostgresTime t = PostgresTime::tryParse(QStringLiteral("14:03:07"));
        QVERIFY(t.time.has_value());
        QCOMPARE(t.time->date(), QDate::currentDate());
        QCOMPARE(t.toIso8601String(), std::optional<QString>(QStringLiteral("14:03:07.000")));
        QCOMPARE(PostgresTime::tryParse(QStringLiteral("late")).toString(), QString());
    }

    void textForm()
    {
        const TagRow row(obj(R"({"id":7,"name":"Work"})"));
        QCOMPARE(row.toString(), QStringLiteral("Table: tag\nRow Data: {\n  (int) \"id\": 7,\n  (String) \"name\": Work,\n}"));
        QCOMPARE(TagRow().toString(), QStringLiteral("Table: tag\nRow Data: {}"));
    }

    void equalityIgnoresColumnOrder()
    {
        // Column order in the JSON does not count for equality, and equal rows must also hash
        // equally.
        const TagRow a(obj(R"({"id":7,"name":"Work"})"));
        const TagRow b(obj(R"({"name":"Work","id":7})"));
        const TagRow c(obj(R"({"name":"Home","id":7})"));
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == c));
        QCOMPARE(a.table().tableName(), QStringLiteral("tag"));
    }
};

QTEST_GUILESS_MAIN(SupabaseDataRowTest)
#include "supabase_data_row_test.moc"
