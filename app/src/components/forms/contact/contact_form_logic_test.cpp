/*
 * Unit tests of the contact form rules, run by QtTest without a screen or backend. Data-driven
 * slots pair a _data table with a slot that fetches each row. The rows cover ID parsing limits,
 * name length, the draft's JSON columns, tag name mapping, the picture check for read and unread
 * files, and which avatar URLs may load. The language tests switch TzLanguage and restore the
 * previous language before comparing. A failed comparison returns from the slot, so this order
 * keeps a later test from running in the wrong language.
 */
#include "components/forms/contact/contact_form_logic.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/upload/upload_data.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QtTest>

using namespace contactform;

// Registers the two types so QTest::addColumn and QFETCH can carry them in data tables.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(PictureCheck)

namespace {
QByteArray pictureBytes(const char *format)
{
    // Encodes a small filled image in the given Qt format, so the content check sees a real file
    // header.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

SelectedFile file(const QString &name, QByteArray bytes)
{
    // The failure is left empty, so checkPicture treats the file as read and inspects its bytes.
    return SelectedFile{getStoragePath(QStringLiteral("img"), name, 1), std::move(bytes), std::nullopt};
}
}  // namespace

class ContactFormLogicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ASCII digits only, and only what a 64-bit number holds.
    void parseCid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addColumn<bool>("tooLarge");  // refused with the ID's own message, not the field's
        QTest::newRow("empty") << QString() << std::optional<qint64>() << false;
        QTest::newRow("zero") << QStringLiteral("0") << std::optional<qint64>(0) << false;
        QTest::newRow("leading zeros") << QStringLiteral("000123") << std::optional<qint64>(123) << false;
        // Twenty digits are not refused for their count alone: the leading zeros keep the value at
        // 1.
        QTest::newRow("20 digits, small number") << QStringLiteral("00000000000000000001") << std::optional<qint64>(1)
                                                 << false;
        QTest::newRow("largest 64-bit") << QStringLiteral("9223372036854775807")
                                        << std::optional<qint64>(std::numeric_limits<qint64>::max()) << false;
        // One past the largest qint64 is the first number refused, and its check gives the ID's
        // own too-large text.
        QTest::newRow("one more") << QStringLiteral("9223372036854775808") << std::optional<qint64>() << true;
        QTest::newRow("20 digits") << QStringLiteral("12345678901234567890") << std::optional<qint64>() << true;
        QTest::newRow("30 digits") << QStringLiteral("999999999999999999999999999999") << std::optional<qint64>()
                                   << true;
        QTest::newRow("sign") << QStringLiteral("-5") << std::optional<qint64>() << false;
        QTest::newRow("plus") << QStringLiteral("+5") << std::optional<qint64>() << false;
        QTest::newRow("space") << QStringLiteral(" 5") << std::optional<qint64>() << false;
        QTest::newRow("letter") << QStringLiteral("12a3") << std::optional<qint64>() << false;
        // Digits outside ASCII are refused. They are not ASCII digits either, so the check gives
        // the field's message.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662\u0663") << std::optional<qint64>()
                                             << false;
        QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12") << std::optional<qint64>() << false;
        // Overflow is reached before the letter, yet checkCid still gives the field's message
        // because the text is not all digits.
        QTest::newRow("huge and a letter") << QStringLiteral("99999999999999999999x") << std::optional<qint64>()
                                           << false;
    }

    void parseCid()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        QFETCH(bool, tooLarge);
        QCOMPARE(contactform::parseCid(text), expected);
        // The field's check fails exactly when there is no number; a number too
        // large for 64 bits says so instead of repeating the field's message.
        std::optional<QString> refusal;
        // The expected refusal is built from the row: none for a parsed number, otherwise the
        // too-large text or the field's message, as the row's flag says.
        if (!expected)
            refusal = tooLarge ? cidTooLargeText() : QStringLiteral("msg");
        QCOMPARE(checkCid(text, QStringLiteral("msg")), refusal);
    }

    void tooLargeIdInBothLanguages()
    {
        const QString before = TzLanguage::instance().language();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        const QString english = cidTooLargeText();
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        const QString polish = cidTooLargeText();
        TzLanguage::instance().setLanguage(before);
        QCOMPARE(english, QStringLiteral("The ID is too large"));
        QCOMPARE(polish, QStringLiteral("ID jest za duży"));
    }

    void requiredNameTakesSpaces()
    {
        QCOMPARE(checkRequired(QString(), QStringLiteral("msg")), std::optional<QString>(QStringLiteral("msg")));
        // Two spaces pass, since only an empty text is refused.
        QCOMPARE(checkRequired(QStringLiteral("  "), QStringLiteral("msg")), std::optional<QString>());
    }

    // The backend keeps names of up to 20,000 characters (code points); the
    // field refuses a longer one in our words, in both languages.
    void nameLength_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        // One code point outside the Basic Multilingual Plane, which takes two UTF-16 units in a
        // QString.
        const QString astral = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("10,000") << QString(10000, u'a') << false;
        QTest::newRow("20,000") << QString(20000, u'a') << false;
        // Twenty thousand of these are 40,000 QString units yet pass, so the limit counts code
        // points, not units.
        QTest::newRow("20,000 outside the BMP") << astral.repeated(20000) << false;
        QTest::newRow("20,001") << QString(20001, u'a') << true;
        QTest::newRow("20,001 outside the BMP") << astral.repeated(20001) << true;
    }
    void nameLength()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const auto check = checkName(name, QStringLiteral("msg"));
        QCOMPARE(check.has_value(), refused);
        if (refused)
            QCOMPARE(*check, nameTooLongText());
        // Each row also checks that an empty name gets the caller's message, not the length
        // refusal.
        QCOMPARE(checkName(QString(), QStringLiteral("msg")), std::optional<QString>(QStringLiteral("msg")));
        const QString before = TzLanguage::instance().language();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        const QString english = nameTooLongText();
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        const QString polish = nameTooLongText();
        TzLanguage::instance().setLanguage(before);
        QCOMPARE(english, QStringLiteral("The name is too long: at most 20,000 characters"));
        QCOMPARE(polish, QStringLiteral("Nazwa jest za długa: najwyżej 20 000 znaków"));
    }

    // Every one of the 13 columns, texts untrimmed, no group and no picture as null,
    // and the 64-bit ID exactly as typed once encoded for the wire.
    void draftColumns()
    {
        ContactDraft d;
        d.bookId = 7;
        // The largest qint64 is used so the wire check below shows whether every digit survives
        // encoding.
        d.cid = std::numeric_limits<qint64>::max();
        d.alias = QStringLiteral(" pc ");
        d.phone = QStringLiteral("abc");
        const QJsonObject json = d.toJson();
        QCOMPARE(json.size(), 13);
        QVERIFY(json.value(QStringLiteral("group_id")).isNull());
        QVERIFY(json.value(QStringLiteral("avatar_url")).isNull());
        QCOMPARE(json.value(QStringLiteral("alias")).toString(), QStringLiteral(" pc "));
        // An empty description is still sent as an empty string, not as null.
        QCOMPARE(json.value(QStringLiteral("description")).toString(), QString());
        QVERIFY(json.value(QStringLiteral("description")).isString());
        const QByteArray wire = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QVERIFY2(wire.contains("\"cid\":9223372036854775807"), wire.constData());
        // Filling the two optionals turns their nulls into values.
        d.groupId = 3;
        d.avatarUrl = QStringLiteral("http://x/a.png");
        QCOMPARE(d.toJson().value(QStringLiteral("group_id")).toInteger(), 3);
        QCOMPARE(d.toJson().value(QStringLiteral("avatar_url")).toString(), QStringLiteral("http://x/a.png"));
    }

    // Chosen names map to the loaded rows' ids in the order chosen; a name no row
    // bears is reported, not looked up again.
    void tagIdsInChosenOrder()
    {
        const QList<TagRow> rows{TagRow(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("A")}}),
                                 TagRow(QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("name"), QStringLiteral("B")}}),
                                 TagRow(QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("name"), QStringLiteral("C")}})};
        const auto known = tagIdsByName(rows);
        const TagIds chosen = tagIdsFor({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}, known);
        QCOMPARE(chosen.ids, (QList<qint64>{3, 1, 2}));
        QVERIFY(chosen.unknown.isEmpty());
        // A name that no row bears lands in unknown, while the known name still maps.
        const TagIds stale = tagIdsFor({QStringLiteral("A"), QStringLiteral("gone")}, known);
        QCOMPARE(stale.ids, QList<qint64>{1});
        QCOMPARE(stale.unknown, QStringList{QStringLiteral("gone")});
        QVERIFY(tagIdsFor({}, known).ids.isEmpty());

        const QList<TagContactListViewRow> links{
            TagContactListViewRow(QJsonObject{{QStringLiteral("tag_id"), 9}, {QStringLiteral("name"), QStringLiteral("Z")}}),
            TagContactListViewRow(QJsonObject{{QStringLiteral("tag_id"), 8}})};
        QCOMPARE(tagIdsByName(links), (QHash<QString, qint64>{{QStringLiteral("Z"), 9}}));
    }

    // The name's type and the content's type must agree and be a picture the
    // bucket takes, within its size limit.
    void pictureCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureCheck>("expected");
        QTest::newRow("png") << QStringLiteral("a.png") << pictureBytes("PNG") << PictureCheck::Accepted;
        // The name's type is read regardless of case: a.PNG is accepted.
        QTest::newRow("PNG in capitals") << QStringLiteral("a.PNG") << pictureBytes("PNG") << PictureCheck::Accepted;
        QTest::newRow("jpg") << QStringLiteral("a.jpg") << pictureBytes("JPG") << PictureCheck::Accepted;
        QTest::newRow("jpeg") << QStringLiteral("a.jpeg") << pictureBytes("JPG") << PictureCheck::Accepted;
        QTest::newRow("renamed text file") << QStringLiteral("notes.png") << QByteArray("just some text\n")
                                           << PictureCheck::WrongType;
        // Both are accepted picture types, but the name and the content disagree.
        QTest::newRow("jpeg named png") << QStringLiteral("a.png") << pictureBytes("JPG") << PictureCheck::WrongType;
        QTest::newRow("bmp") << QStringLiteral("a.bmp") << pictureBytes("BMP") << PictureCheck::WrongType;
        QTest::newRow("no extension") << QStringLiteral("png") << pictureBytes("PNG") << PictureCheck::Accepted;
        QTest::newRow("html named gif") << QStringLiteral("x.gif") << QByteArray("<html><script>1</script></html>")
                                        << PictureCheck::WrongType;
        QByteArray big = pictureBytes("PNG");
        // Appends 10 MiB of zeros after a real PNG. The content is still detected as PNG, while
        // the size exceeds kAvatarMaxBytes by the PNG's own length.
        big.append(QByteArray(int(kAvatarMaxBytes), '\0'));
        QTest::newRow("too large") << QStringLiteral("big.png") << big << PictureCheck::TooLarge;
    }

    void pictureCheck()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(PictureCheck, expected);
        QCOMPARE(checkPicture(file(name, bytes)), expected);
    }

    // A file the picker left unread for its size: its name alone tells a
    // picture too large from a file of another type.
    void pictureLeftUnreadForItsSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PictureCheck>("expected");
        // With no bytes, png and JPEG names give TooLarge because the unread case is decided
        // before the content. The txt and bmp names fail earlier, on their type.
        QTest::newRow("png") << QStringLiteral("big.png") << PictureCheck::TooLarge;
        QTest::newRow("jpeg") << QStringLiteral("big.JPEG") << PictureCheck::TooLarge;
        QTest::newRow("text") << QStringLiteral("big.txt") << PictureCheck::WrongType;
        QTest::newRow("bmp") << QStringLiteral("big.bmp") << PictureCheck::WrongType;
    }
    void pictureLeftUnreadForItsSize()
    {
        QFETCH(QString, name);
        QFETCH(PictureCheck, expected);
        SelectedFile unread = file(name, {});
        // Marks the file as the picker's too-large case and leaves its bytes empty.
        unread.failure = PickFailure::TooLarge;
        QCOMPARE(checkPicture(unread), expected);
    }

    void loadableAvatarUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loadable");
        QTest::newRow("https") << QStringLiteral("https://x.test/storage/a.png") << true;
        // An IP address with a port still counts as a host, so plain http to it passes.
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:1/a.png") << true;
        QTest::newRow("empty") << QString() << false;
        // The file scheme is refused even though the URL parses.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        // Without a scheme the text parses as a relative path with no host.
        QTest::newRow("no scheme") << QStringLiteral("x.test/a.png") << false;
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA") << false;
        // Both this row and the data row have a scheme but no host, and neither scheme is http or
        // https.
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    }

    void loadableAvatarUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, loadable);
        QCOMPARE(isLoadableAvatarUrl(url), loadable);
    }
};

// Runs every private slot under a QCoreApplication; no GUI application is created.
QTEST_GUILESS_MAIN(ContactFormLogicTest)
#include "contact_form_logic_test.moc"
