/*
 * Checks list_selection's pure functions without a backend, on rows built from JSON objects. A
 * data table runs every selection builder in English and in Polish and compares all six fields;
 * other tests cover applySelection clearing fields, isBookLocked, shareDomainOf and the fallback
 * names. cleanup switches back to Polish after each test, the language a run starts in.
 */
#include "app_state.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/tag.h"
#include "components/forms/book/list_selection.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/utils/utils.h"

#include <QJsonObject>
#include <QTest>

// Lets ListSelection values sit in QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(ListSelection)

namespace {
// Own book 7 named "Work", with its group 70 "Servers" below.
const BookListViewRow kBook(QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Work")}});
const GroupListViewRow kGroup(QJsonObject{{QStringLiteral("id"), 70},
                                          {QStringLiteral("name"), QStringLiteral("Servers")},
                                          {QStringLiteral("book_id"), 7}});
// A share whose password is an empty string, which isBookLocked treats as no password.
const BookShareListViewRow kShare(QJsonObject{{QStringLiteral("book_id"), 9},
                                              {QStringLiteral("book_name"), QStringLiteral("Team")},
                                              {QStringLiteral("password"), QStringLiteral("")}});
// A domain-shared book whose password is JSON null.
const BookListViewRow kDomainBook(QJsonObject{{QStringLiteral("id"), 11},
                                              {QStringLiteral("name"), QStringLiteral("Company")},
                                              {QStringLiteral("password"), QJsonValue()}});
const GroupListViewRow kSharedGroup(QJsonObject{{QStringLiteral("id"), 90},
                                                {QStringLiteral("name"), QStringLiteral("Desk")},
                                                {QStringLiteral("book_id"), 9}});
// The 31-character name checks that tagSelection keeps the whole name.
const TagRow kTag(QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("name"), QStringLiteral("a-very-long-tag-name-of-31-char")}});

// Ids past 32 bits, and one past the 53 bits a double holds exactly.
constexpr qint64 kAbove31 = (qint64(1) << 31) + 5;
constexpr qint64 kAbove32 = (qint64(1) << 32) + 7;
constexpr qint64 kAbove53 = (qint64(1) << 53) + 1;
// Book id past 32 bits and group id past 53; a conversion that cuts or rounds would change the
// expected ids.
const BookListViewRow kBigBook(QJsonObject{{QStringLiteral("id"), kAbove32}, {QStringLiteral("name"), QStringLiteral("Big")}});
const GroupListViewRow kBigGroup(QJsonObject{{QStringLiteral("id"), kAbove53},
                                             {QStringLiteral("name"), QStringLiteral("Far")},
                                             {QStringLiteral("book_id"), kAbove32}});
const BookShareListViewRow kBigShare(QJsonObject{{QStringLiteral("book_id"), kAbove53},
                                                 {QStringLiteral("book_name"), QStringLiteral("Wide")}});
// Tag id just past 31 bits, beyond what a signed 32-bit int holds.
const TagRow kBigTag(QJsonObject{{QStringLiteral("id"), kAbove31}, {QStringLiteral("name"), QStringLiteral("t")}});

// Builds the expected value from a UTF-8 literal, so Polish titles compare exactly.
ListSelection sel(qint64 book, qint64 group, qint64 tag, bool fav, const char *name, bool shared)
{
    return ListSelection{book, group, tag, fav, QString::fromUtf8(name), shared};
}
}  // namespace

class ListSelectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test ends back in Polish, so a language set by one test does not leak into the next.
    void cleanup() { TzLanguage::instance().setLanguage(QStringLiteral("pl")); }

    void selectionTable_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<ListSelection>("got");
        QTest::addColumn<ListSelection>("expected");
        // The builders are called here, right after the language is set, so each row stores the
        // titles of its own language.
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("pl")}) {
            const bool en = lang == QStringLiteral("en");
            TzLanguage::instance().setLanguage(lang);
            const auto row = [&](const char *tag, const ListSelection &got, const ListSelection &expected) {
                // The row tag carries the language, so the two passes get distinct row names.
                QTest::newRow(qPrintable(lang + QStringLiteral(": ") + QString::fromLatin1(tag))) << lang << got << expected;
            };
            row("all contacts", allContactsSelection(),
                sel(0, 0, 0, false, en ? "All contacts" : "Wszystkie kontakty", false));
            row("favourites, column", favouritesSelection(false),
                sel(0, 0, 0, true, en ? "Favourites contacts" : "Ulubione kontakty", false));
            // The drawer form gets the same title as the column form.
            row("favourites, drawer", favouritesSelection(true),
                sel(0, 0, 0, true, en ? "Favourites contacts" : "Ulubione kontakty", false));
            row("own book", ownBookSelection(kBook), sel(7, 0, 0, false, "Work", false));
            row("group of own book", ownGroupSelection(kBook, kGroup), sel(7, 70, 0, false, "Work -> Servers", false));
            // The domain book's null password and the share's empty one both still give a plain
            // shared selection.
            row("book shared by domain", sharedBookSelection(SharedBook::fromDomainBook(kDomainBook)),
                sel(11, 0, 0, false, "Company", true));
            row("book shared with user", sharedBookSelection(SharedBook::fromShare(kShare)),
                sel(9, 0, 0, false, "Team", true));
            row("group of shared book", sharedGroupSelection(SharedBook::fromShare(kShare), kSharedGroup),
                sel(9, 90, 0, false, "Team -> Desk", true));
            // The list title of a tag is never cut.
            row("tag", tagSelection(kTag), sel(0, 0, 5, false, "#a-very-long-tag-name-of-31-char", false));
            // Ids keep every digit, past 32 and past 53 bits.
            row("big own group", ownGroupSelection(kBigBook, kBigGroup), sel(kAbove32, kAbove53, 0, false, "Big -> Far", false));
            row("big shared book", sharedBookSelection(SharedBook::fromShare(kBigShare)), sel(kAbove53, 0, 0, false, "Wide", true));
            row("big tag", tagSelection(kBigTag), sel(0, 0, kAbove31, false, "#t", false));
        }
    }

    void selectionTable()
    {
        QFETCH(ListSelection, got);
        QFETCH(ListSelection, expected);
        // Compared field by field, so a failure names the field that differs.
        QCOMPARE(got.bookID, expected.bookID);
        QCOMPARE(got.groupID, expected.groupID);
        QCOMPARE(got.tagID, expected.tagID);
        QCOMPARE(got.favourites, expected.favourites);
        QCOMPARE(got.name, expected.name);
        QCOMPARE(got.shared, expected.shared);
    }

    void applyWritesAllSixFields()
    {
        auto &state = TzAppState::instance();
        // Starts from a group, so switching to the book shows the group id going back to 0.
        applySelection(state, ownGroupSelection(kBook, kGroup));
        QCOMPARE(currentSelection(state), sel(7, 70, 0, false, "Work -> Servers", false));
        // Picking the book afterwards clears the group again.
        applySelection(state, ownBookSelection(kBook));
        QCOMPARE(currentSelection(state), sel(7, 0, 0, false, "Work", false));
        applySelection(state, tagSelection(kTag));
        // A tag selection zeroes the book id as well.
        QCOMPARE(state.listBookID, 0);
        QCOMPARE(state.listTagID, 5);
        applySelection(state, favouritesSelection(false));
        // Favourites clears the tag set just before.
        QCOMPARE(state.listTagID, 0);
        QVERIFY(state.listFavourites);
    }

    void lockedBooks_data()
    {
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<qint64>("book");
        QTest::addColumn<QList<qint64>>("unlocked");
        QTest::addColumn<bool>("locked");
        const QString marker = QString(8, QChar(0x2022));
        // No value and an empty string both mean no password.
        QTest::newRow("no password") << std::optional<QString>() << qint64(9) << QList<qint64>{} << false;
        QTest::newRow("empty password") << std::optional<QString>(QString()) << qint64(9) << QList<qint64>{} << false;
        // An unlocked list holding only another book leaves book 9 locked.
        QTest::newRow("password, not unlocked") << std::optional<QString>(marker) << qint64(9) << QList<qint64>{3} << true;
        QTest::newRow("password, unlocked") << std::optional<QString>(marker) << qint64(9) << QList<qint64>{3, 9} << false;
        // Another book whose low 32 bits are the same is not this one.
        QTest::newRow("same low bits") << std::optional<QString>(marker) << qint64(9) << QList<qint64>{(qint64(1) << 32) + 9}
                                       << true;
        // An id past 53 bits is matched exactly.
        QTest::newRow("past 53 bits, unlocked") << std::optional<QString>(marker) << kAbove53 << QList<qint64>{kAbove53}
                                                << false;
    }

    void lockedBooks()
    {
        QFETCH(std::optional<QString>, password);
        QFETCH(qint64, book);
        QFETCH(QList<qint64>, unlocked);
        QFETCH(bool, locked);
        QCOMPARE(isBookLocked(password, book, unlocked), locked);
    }

    void shareDomain_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<std::optional<QString>>("domain");
        // Only the part after '@' is kept.
        QTest::newRow("plain") << QStringLiteral("ann@corp.example") << std::optional<QString>(QStringLiteral("corp.example"));
        QTest::newRow("letter case ignored")
            << QStringLiteral("Ann@Corp.EXAMPLE") << std::optional<QString>(QStringLiteral("corp.example"));
        QTest::newRow("no @") << QStringLiteral("ann") << std::optional<QString>();
        QTest::newRow("nothing after @") << QStringLiteral("ann@") << std::optional<QString>();
        // A signed-out user's empty address has no '@', so no domain and nothing listed.
        QTest::newRow("signed out") << QString() << std::optional<QString>();
    }

    void shareDomain()
    {
        QFETCH(QString, email);
        QFETCH(std::optional<QString>, domain);
        QCOMPARE(shareDomainOf(email), domain);
    }

    void shownNames()
    {
        // A shared book without a name falls back to "book" when shared by name and "name" when
        // shared by domain; a group row with only an id falls back to "name".
        SharedBook byName{1, QString(), std::nullopt, false};
        SharedBook byDomain{1, QString(), std::nullopt, true};
        QCOMPARE(byName.shownName(), QStringLiteral("book"));
        QCOMPARE(byDomain.shownName(), QStringLiteral("name"));
        QCOMPARE(groupShownName(GroupListViewRow(QJsonObject{{QStringLiteral("id"), 1}})), QStringLiteral("name"));
    }
};

QTEST_MAIN(ListSelectionTest)
#include "list_selection_test.moc"
