/*
 * Checks the contactlist rules with Qt Test, mostly table-driven: each *_data slot adds named rows
 * of inputs and expected results, and the matching slot fetches them with QFETCH and compares.
 * Rows are built from QJsonObject literals, so each case sets exactly the columns a rule reads.
 * Tests that touch the TzAppState singleton reset it before and after, because its selection and
 * colour fields otherwise carry from one test to the next.
 */
#include "app_state.h"
#include "contact_list_page/contact_list_logic.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QJsonObject>
#include <QtTest>

using namespace contactlist;

// QTest::addColumn needs its type registered as a metatype, and these three types are used as data
// columns below.
Q_DECLARE_METATYPE(ListSelection)
Q_DECLARE_METATYPE(SortField)
Q_DECLARE_METATYPE(SortOrder)

namespace {
// One row of the contact view: id, book, group, tag, favourite, hidden.
ContactListViewRow viewRow(qint64 id, QJsonValue book, QJsonValue group, QJsonValue tag, bool favourite = false,
                           bool hidden = false)
{
    // cid is 1000 plus id and alias is "c" plus id, so each row has distinct sort values. Book,
    // group and tag are QJsonValue so a case can pass Null to stand for a missing column.
    return ContactListViewRow(QJsonObject{{QStringLiteral("id"), id},
                                          {QStringLiteral("cid"), 1000 + id},
                                          {QStringLiteral("alias"), QStringLiteral("c%1").arg(id)},
                                          {QStringLiteral("book_id"), book},
                                          {QStringLiteral("group_id"), group},
                                          {QStringLiteral("tag_id"), tag},
                                          {QStringLiteral("favourite"), favourite},
                                          {QStringLiteral("hidden"), hidden}});
}

// A row without an id maps to -1, so it still shows up in a comparison instead of vanishing.
QList<qint64> ids(const QList<ContactListViewRow> &rows)
{
    QList<qint64> out;
    for (const auto &r : rows)
        out.append(r.id().value_or(-1));
    return out;
}

// The arguments go book, group, tag, favourites, shared, matching the precedence checks in
// reverse.
ListSelection sel(int book, int group, int tag, bool favourites, bool shared = false)
{
    ListSelection s;
    s.bookID = book;
    s.groupID = group;
    s.tagID = tag;
    s.favourites = favourites;
    s.shared = shared;
    return s;
}

// A small address book: contact 1 carries tags 7 and 8 (two rows), contact 2 no
// tag, contact 3 is a hidden favourite in group 5 of book 10, contact 4 lives in
// book 20 with tag 7.
QList<ContactListViewRow> book()
{
    // A default QJsonValue is Null, so the row holds no value in that column.
    const QJsonValue null;
    return {
        viewRow(1, 10, 5, 7, true),
        viewRow(1, 10, 5, 8, true),
        viewRow(2, 10, null, null),
        viewRow(3, 10, 5, null, true, true),
        viewRow(4, 20, null, 7),
    };
}
}  // namespace

class ContactListLogicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selection_data()
    {
        QTest::addColumn<QList<ContactListViewRow>>("rows");
        QTest::addColumn<ListSelection>("selection");
        QTest::addColumn<QList<qint64>>("expected");
        const auto all = book();
        const QJsonValue null;
        // Contact 1's two rows are adjacent and collapse to one, and hidden contact 3 stays
        // because the selection is not shared.
        QTest::newRow("all contacts: each contact once") << all << sel(0, 0, 0, false) << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("one book") << all << sel(10, 0, 0, false) << QList<qint64>{1, 2, 3};
        // The group filter takes over from book 10, and contact 2 has a Null group, so only
        // contacts 1 and 3 pass.
        QTest::newRow("one group: rows without group do not pass") << all << sel(10, 5, 0, false)
                                                                   << QList<qint64>{1, 3};
        // Tag 7 matches contact 1's first row in book 10 and contact 4 in book 20, because no book
        // filter applies once a tag is set.
        QTest::newRow("one tag: contact 1 once, across books") << all << sel(0, 0, 7, false) << QList<qint64>{1, 4};
        // Only contact 1's second row carries tag 8, and it still passes although the first row of
        // that contact was filtered out.
        QTest::newRow("second tag of contact 1") << all << sel(0, 0, 8, false) << QList<qint64>{1};
        // With favourites set, book 20, group 9 and tag 99 are never compared; contacts 1 and 3
        // are the favourites, and contact 1 is de-duplicated.
        QTest::newRow("favourites win over book, group and tag") << all << sel(20, 9, 99, true)
                                                                 << QList<qint64>{1, 3};
        // Tag 8 decides, so book 20 and group 5 play no part, giving contact 1 only.
        QTest::newRow("tag wins over group and book") << all << sel(20, 5, 8, false) << QList<qint64>{1};
        // Group 5 decides over book 20, so contacts 1 and 3 of book 10 pass.
        QTest::newRow("group wins over book") << all << sel(20, 5, 0, false) << QList<qint64>{1, 3};
        // With shared set, hidden contact 3 drops out of book 10.
        QTest::newRow("hidden contact left out of a shared book") << all << sel(10, 0, 0, false, true)
                                                                  << QList<qint64>{1, 2};
        // The same hidden contact stays in a favourites list that is not shared.
        QTest::newRow("hidden contact kept in own favourites") << all << sel(0, 0, 0, true) << QList<qint64>{1, 3};
        // The comparison is with the last accepted row only: rows of one contact
        // that are not adjacent both show. The query orders by "id" after the sort
        // column so this cannot happen with its answers.
        QTest::newRow("non-adjacent rows of one contact")
            << QList<ContactListViewRow>{viewRow(1, 10, null, 7), viewRow(2, 10, null, null),
                                         viewRow(1, 10, null, 8)}
            << sel(0, 0, 0, false) << QList<qint64>{1, 2, 1};
        // A hidden row does not become the last accepted one.
        QTest::newRow("hidden row between two of another contact")
            << QList<ContactListViewRow>{viewRow(1, 10, null, 7), viewRow(3, 10, null, null, false, true),
                                         viewRow(1, 10, null, 8)}
            << sel(10, 0, 0, false, true) << QList<qint64>{1};
        // A Null book leaves bookId empty, so equalsId fails against 10.
        QTest::newRow("a row without book does not pass a book filter")
            << QList<ContactListViewRow>{viewRow(1, null, null, null)} << sel(10, 0, 0, false) << QList<qint64>{};
        // Empty input gives no rows and leaves lastContactID at 0.
        QTest::newRow("no rows") << QList<ContactListViewRow>{} << sel(0, 0, 0, false) << QList<qint64>{};
    }
    void selection()
    {
        QFETCH(QList<ContactListViewRow>, rows);
        QFETCH(ListSelection, selection);
        QFETCH(QList<qint64>, expected);
        const Accepted accepted = selectRows(rows, selection);
        QCOMPARE(ids(accepted.rows), expected);
        // lastContactID must be the id of the last accepted row, or 0 when none was accepted. In
        // the hidden-row case this shows hidden contact 3 never became last, so contact 1's second
        // row was dropped.
        QCOMPARE(accepted.lastContactID, expected.isEmpty() ? 0 : expected.last());
    }

    // Each list field gets a distinct value, so a field read from the wrong member of the app
    // state would fail its compare.
    void selectionReadsTheAppState()
    {
        TzAppState::resetForTesting();
        auto &app = TzAppState::instance();
        app.listBookID = 3;
        app.listGroupID = 4;
        app.listTagID = 5;
        app.listFavourites = true;
        app.listShared = true;
        const ListSelection s = currentSelection(app);
        QCOMPARE(s.bookID, 3);
        QCOMPARE(s.groupID, 4);
        QCOMPARE(s.tagID, 5);
        QVERIFY(s.favourites);
        QVERIFY(s.shared);
        // Resetting again keeps these values from reaching later tests.
        TzAppState::resetForTesting();
    }

    // Covers both columns and both directions; descending must clear ascending without changing
    // the column.
    void ordering()
    {
        QCOMPARE(orderingFor(SortField::alias, SortOrder::ASC).column, QStringLiteral("alias"));
        QVERIFY(orderingFor(SortField::alias, SortOrder::ASC).ascending);
        QVERIFY(!orderingFor(SortField::alias, SortOrder::DESC).ascending);
        QCOMPARE(orderingFor(SortField::cid, SortOrder::DESC).column, QStringLiteral("cid"));
        QVERIFY(!orderingFor(SortField::cid, SortOrder::DESC).ascending);
    }

    // The share and the book each have mixed flags, so a mapping that swapped add, edit and remove
    // would give different rights.
    void rights()
    {
        QCOMPARE(ownListRights(), (Rights{true, true, true}));
        const BookShareRow share(QJsonObject{{QStringLiteral("contact_add"), false},
                                             {QStringLiteral("contact_edit"), true},
                                             {QStringLiteral("contact_remove"), false}});
        QCOMPARE(rightsFromShare(share), (Rights{false, true, false}));
        const BookRow bookRow(QJsonObject{{QStringLiteral("share_contact_add"), true},
                                          {QStringLiteral("share_contact_edit"), false},
                                          {QStringLiteral("share_contact_remove"), true}});
        QCOMPARE(rightsFromBook(bookRow), (Rights{true, false, true}));
    }

    // The rights in each book of a list that mixes books. The shares are the
    // viewer's own rows; each right of a share differs from its book's flag,
    // so taking the flags where a share exists (or the share's where none
    // does) gives other rights.
    void rightsByBookTable_data()
    {
        QTest::addColumn<qint64>("book");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        // Book 1 belongs to the viewer, and both its flags and its share are all false, yet
        // ownership grants everything.
        QTest::newRow("own book, its share flags off") << qint64(1) << true << true << true << true;
        // Book 2's flags are (false, true, false) and the share's are (true, false, true), so the
        // share wins.
        QTest::newRow("named share granting what the flags refuse") << qint64(2) << true << true << false << true;
        QTest::newRow("named share refusing what the flags grant") << qint64(3) << true << false << true << false;
        // Book 4 has no share row, so its own flags (true, false, true) apply.
        QTest::newRow("shared with the domain: the flags") << qint64(4) << true << true << false << true;
        // Book 5 has a share but was not read, so it is absent and QHash::value gives a default
        // Rights with every flag false.
        QTest::newRow("a share of a book that was not read") << qint64(5) << false << false << false << false;
        QTest::newRow("a book neither read nor shared") << qint64(6) << false << false << false << false;
    }
    // Every right of each share row is the opposite of its book's flag, so the expected values
    // show which source was used.
    void rightsByBookTable()
    {
        QFETCH(qint64, book);
        QFETCH(bool, listed);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        const QString viewer = QStringLiteral("viewer-uid");
        const QString other = QStringLiteral("owner-uid");
        const auto bookRow = [](qint64 id, const QString &owner, bool a, bool e, bool r) {
            return BookRow(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("user_id"), owner},
                                       {QStringLiteral("share_contact_add"), a},
                                       {QStringLiteral("share_contact_edit"), e},
                                       {QStringLiteral("share_contact_remove"), r}});
        };
        const auto shareRow = [](qint64 bookId, bool a, bool e, bool r) {
            return BookShareRow(QJsonObject{{QStringLiteral("book_id"), bookId},
                                            {QStringLiteral("contact_add"), a},
                                            {QStringLiteral("contact_edit"), e},
                                            {QStringLiteral("contact_remove"), r}});
        };
        const QList<BookRow> books{bookRow(1, viewer, false, false, false), bookRow(2, other, false, true, false),
                                   bookRow(3, other, true, false, true), bookRow(4, other, true, false, true)};
        const QList<BookShareRow> shares{shareRow(1, false, false, false), shareRow(2, true, false, true),
                                         shareRow(3, false, true, false), shareRow(5, true, true, true)};
        const QHash<qint64, Rights> rights = rightsByBook(viewer, books, shares);
        QCOMPARE(rights.contains(book), listed);
        QCOMPARE(rights.value(book), (Rights{add, edit, remove}));
        // There is one entry per book read, and none for the share-only book 5.
        QCOMPARE(rights.size(), books.size());
    }

    void updateOffer_data()
    {
        QTest::addColumn<QList<SettingsRow>>("rows");
        QTest::addColumn<bool>("declined");
        QTest::addColumn<bool>("offered");
        auto row = [](QJsonValue integer) {
            return SettingsRow(QJsonObject{{QStringLiteral("name"), QStringLiteral("CURRENT_VERSION")},
                                           {QStringLiteral("integer"), integer},
                                           {QStringLiteral("string"), QStringLiteral("25.02.06")}});
        };
        // Equal to kAppVersion is not newer, because the comparison is strictly greater.
        QTest::newRow("same version") << QList<SettingsRow>{row(250205)} << false << false;
        QTest::newRow("one higher") << QList<SettingsRow>{row(250206)} << false << true;
        QTest::newRow("one higher, declined in this run") << QList<SettingsRow>{row(250206)} << true << false;
        // An announced version lower than this build is never offered.
        QTest::newRow("older") << QList<SettingsRow>{row(5)} << false << false;
        QTest::newRow("no row: no update") << QList<SettingsRow>{} << false << false;
        // A Null "integer" gives no announced version, so nothing is offered.
        QTest::newRow("row without a number: no update") << QList<SettingsRow>{row(QJsonValue())} << false << false;
        // Only the first row counts, so the higher second row is ignored.
        QTest::newRow("first row decides") << QList<SettingsRow>{row(250205), row(999999)} << false << false;
    }
    void updateOffer()
    {
        QFETCH(QList<SettingsRow>, rows);
        QFETCH(bool, declined);
        QFETCH(bool, offered);
        QCOMPARE(shouldOfferUpdate(announcedVersion(rows), declined), offered);
    }

    // The text comes from the "string" column, not from the number in "integer".
    void updateVersionText()
    {
        const SettingsRow row(QJsonObject{{QStringLiteral("integer"), 250300}, {QStringLiteral("string"), QStringLiteral("25.03")}});
        QCOMPARE(announcedVersionText({row}), QStringLiteral("25.03"));
        QCOMPARE(announcedVersionText({}), QString());
    }

    // The first call colours the card view; pressing grid then changes the values, and a later
    // once-call with the dark theme must leave the light grid colours in place.
    void viewColoursOnlyOncePerRun()
    {
        TzAppState::resetForTesting();
        auto &app = TzAppState::instance();
        const TessaroTheme &light = TessaroTheme::light();
        // After a reset the Cards fill is zero, so this first call colours and returns true.
        QVERIFY(colourViewButtonsOnce(app, light));
        QCOMPARE(app.cardsButtonFillColor, light.secondaryText().rgba());
        QCOMPARE(app.cardsButtonTextColor, light.secondaryBackground().rgba());
        QCOMPARE(app.listButtonFillColor, light.secondaryBackground().rgba());
        QCOMPARE(app.listButtonTextColor, light.primaryText().rgba());
        QCOMPARE(app.thumbnailsButtonFillColor, light.secondaryBackground().rgba());
        // Later openings, in another theme too, keep the values of the last press.
        colourViewButtons(app, light, ViewType::grid);
        QVERIFY(!colourViewButtonsOnce(app, TessaroTheme::dark()));
        QCOMPARE(app.thumbnailsButtonFillColor, light.secondaryText().rgba());
        QCOMPARE(app.cardsButtonFillColor, light.secondaryBackground().rgba());
        TzAppState::resetForTesting();
    }

    void sortColoursMarkExactlyOne_data()
    {
        QTest::addColumn<SortField>("field");
        QTest::addColumn<SortOrder>("order");
        QTest::addColumn<int>("marked");
        QTest::newRow("name asc") << SortField::alias << SortOrder::ASC << 0;
        QTest::newRow("name desc") << SortField::alias << SortOrder::DESC << 1;
        QTest::newRow("id asc") << SortField::cid << SortOrder::ASC << 2;
        QTest::newRow("id desc") << SortField::cid << SortOrder::DESC << 3;
    }
    void sortColoursMarkExactlyOne()
    {
        QFETCH(SortField, field);
        QFETCH(SortOrder, order);
        QFETCH(int, marked);
        TzAppState::resetForTesting();
        auto &app = TzAppState::instance();
        const TessaroTheme &dark = TessaroTheme::dark();
        // Marking the ID-descending button first means every case except "id desc" must also
        // unmark a button that was already marked.
        colourSortButtons(app, dark, SortField::cid, SortOrder::DESC);
        colourSortButtons(app, dark, field, order);
        const quint32 fills[4] = {app.nameAscSortButtonFillColor, app.nameDescSortButtonFillColor,
                                  app.idAscSortButtonFillColor, app.idDescSortButtonFillColor};
        const quint32 texts[4] = {app.nameAscSortButtonTextColor, app.nameDescSortButtonTextColor,
                                  app.idAscSortButtonTextColor, app.idDescSortButtonTextColor};
        // The array index follows the "marked" column: 0 is name asc, 1 name desc, 2 ID asc, 3 ID
        // desc.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(fills[i], (i == marked ? dark.secondaryText() : dark.secondaryBackground()).rgba());
            QCOMPARE(texts[i], (i == marked ? dark.secondaryBackground() : dark.primaryText()).rgba());
        }
        TzAppState::resetForTesting();
    }

    void shownTexts_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        const QString a24 = QStringLiteral("abcdefghijklmnopqrstuvwx");
        const QString a101(101, u'x');
        QTest::newRow("24 chars in the list") << a24 << 100 << a24;
        QTest::newRow("24 chars as a thumbnail") << a24 << 10 << QStringLiteral("abcdefghij…");
        // Exactly maxLength characters are kept whole, without an ellipsis.
        QTest::newRow("exactly 10 as a thumbnail") << QStringLiteral("abcdefghij") << 10 << QStringLiteral("abcdefghij");
        // 101 characters at a limit of 100 keep the first 100 and add an ellipsis.
        QTest::newRow("101 chars in the list") << a101 << 100 << QString(100, u'x') + u"…";
        // An empty alias shows the "alias" placeholder instead of an empty label.
        QTest::newRow("empty alias") << QString() << 100 << QStringLiteral("alias");
    }
    void shownTexts()
    {
        QFETCH(QString, alias);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(shownAlias(alias, max), shown);
    }

    void cidAndAddress()
    {
        QCOMPARE(shownCid(std::nullopt), QStringLiteral("ID"));
        QCOMPARE(shownCid(123456789), QStringLiteral("123456789"));
        // An empty prefix gives the bare number.
        QCOMPARE(connectionAddress(QString(), 987654321), QStringLiteral("987654321"));
        QCOMPARE(connectionAddress(QStringLiteral("rdlink://connect/"), 42), QStringLiteral("rdlink://connect/42"));
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application object. The .moc include supplies
// the meta-object for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(ContactListLogicTest)
#include "contact_list_logic_test.moc"
