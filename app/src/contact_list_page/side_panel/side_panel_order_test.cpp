// The side panel's lists in a reader's order, as the local backend gives them:
// small and capital letters together, a Polish letter beside its plain one, a
// name whose key equals another's after it by the name itself, and the default
// book first whatever its name.

#include "backend_rows.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "test_support.h"

#include <QTest>

using namespace testsupport;

namespace {

// Selects the list that namesOf reads; Groups reads the groups of one book, whose id is passed
// separately.
enum class PanelList { OwnBooks, Groups, SharedByName, SharedByDomain, Tags };

// The names a list shows, in its order.
QStringList namesOf(const SidePanelData &data, PanelList list, qint64 groupsBook)
{
    QStringList names;
    switch (list) {
    case PanelList::OwnBooks:
        // A list that has not loaded reads as empty through value_or, and a row without a name
        // adds an empty string, so either one shows up as a difference in the comparison.
        for (const auto &row : data.ownBooks().value_or(QList<BookListViewRow>()))
            names << row.name().value_or(QString());
        break;
    case PanelList::Groups:
        for (const auto &row : data.groupsOf(groupsBook).value_or(QList<GroupListViewRow>()))
            names << row.name().value_or(QString());
        break;
    case PanelList::SharedByName:
        for (const auto &row : data.sharedByName().value_or(QList<BookShareListViewRow>()))
            names << row.bookName().value_or(QString());
        break;
    case PanelList::SharedByDomain:
        for (const auto &row : data.sharedByDomain().value_or(QList<BookListViewRow>()))
            names << row.name().value_or(QString());
        break;
    case PanelList::Tags:
        // Tag names are read directly, not through value_or as the other rows' names are.
        for (const auto &row : data.tags().value_or(QList<TagRow>()))
            names << row.name();
        break;
    }
    return names;
}

}  // namespace

// Registers PanelList with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(PanelList)

class SidePanelOrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts the local backend once, before any row runs.
    void initTestCase() { startBackend(); }

    void listsInReadersOrder_data()
    {
        QTest::addColumn<PanelList>("list");
        QTest::addColumn<QStringList>("names");  // as they are written
        QTest::addColumn<QStringList>("shown");

        // An unsorted order, with the same nine names used for own books, groups and both shared
        // lists.
        const QStringList names{QStringLiteral("zebra"), QStringLiteral("Łódź"),    QStringLiteral("Biuro"),
                                QStringLiteral("ala"),   QStringLiteral("Lodz"),    QStringLiteral("Ćwiczenia"),
                                QStringLiteral("Żółw"),  QStringLiteral("Dom"),     QStringLiteral("cyna")};
        // Letters with diacritics sort with their plain letters. Ćwiczenia falls between Biuro and
        // cyna by its w, and Lodz comes just before Łódź, which has the same plain spelling.
        const QStringList shown{QStringLiteral("ala"),   QStringLiteral("Biuro"), QStringLiteral("Ćwiczenia"),
                                QStringLiteral("cyna"),  QStringLiteral("Dom"),   QStringLiteral("Lodz"),
                                QStringLiteral("Łódź"),  QStringLiteral("zebra"), QStringLiteral("Żółw")};
        // The default book ("Żółw") comes first.
        QStringList ownShown = shown;
        // Moves the default book from its place at the end to the front and keeps the rest in
        // reader's order.
        ownShown.move(ownShown.indexOf(QStringLiteral("Żółw")), 0);
        QTest::newRow("own books, the default first") << PanelList::OwnBooks << names << ownShown;
        QTest::newRow("groups of a book") << PanelList::Groups << names << shown;
        QTest::newRow("books shared by name") << PanelList::SharedByName << names << shown;
        QTest::newRow("books shared by domain") << PanelList::SharedByDomain << names << shown;
        // Ptag sorts between pilne and serwer regardless of case. CMA and ćma compare equal
        // ignoring case and accents, so their tie falls back to the names themselves, which puts
        // CMA first.
        QTest::newRow("tags")
            << PanelList::Tags
            << QStringList{QStringLiteral("Ptag"),  QStringLiteral("VIP"),    QStringLiteral("Zebra"),
                           QStringLiteral("ala"),   QStringLiteral("pilne"),  QStringLiteral("serwer"),
                           QStringLiteral("ćma"),   QStringLiteral("CMA")}
            << QStringList{QStringLiteral("ala"),   QStringLiteral("CMA"),    QStringLiteral("ćma"),
                           QStringLiteral("pilne"), QStringLiteral("Ptag"),   QStringLiteral("serwer"),
                           QStringLiteral("VIP"),   QStringLiteral("Zebra")};
    }

    void listsInReadersOrder()
    {
        REQUIRE_BACKEND();
        QFETCH(PanelList, list);
        QFETCH(QStringList, names);
        QFETCH(QStringList, shown);

        // A fresh domain for each row means only this row's books shared with the domain can match
        // the viewer.
        const QString domain = uniqueDomain();
        const Account viewer = signUp(domain);
        // Stays 0 except in the Groups row, where namesOf reads this book's groups.
        qint64 groupsBook = 0;
        if (list == PanelList::SharedByName || list == PanelList::SharedByDomain) {
            signUp();  // the owner, of another domain
            for (const QString &name : names) {
                QJsonObject shared{{QStringLiteral("shared"), true}};
                if (list == PanelList::SharedByDomain)
                    shared.insert(QStringLiteral("share_user_domain"), domain);
                const qint64 book = addBook(name, shared);
                if (list == PanelList::SharedByName)
                    shareWith(book, viewer.uid);
            }
            // The shared books were added by the owner, so the viewer signs in again before the
            // panel loads.
            signIn(viewer);
        } else if (list == PanelList::Groups) {
            // The groups belong to one default book, added by the viewer, who is still the
            // signed-in account.
            groupsBook = addBook(QStringLiteral("Books"), QJsonObject{{QStringLiteral("default"), true}});
            for (const QString &name : names)
                addGroup(groupsBook, name);
        } else if (list == PanelList::OwnBooks) {
            for (const QString &name : names) {
                // Only Żółw is marked default, which matches the expected order with it first.
                const bool isDefault = name == QStringLiteral("Żółw");
                addBook(name, QJsonObject{{QStringLiteral("default"), isDefault}});
            }
        } else {
            for (const QString &name : names)
                addTag(name);
        }

        // The panel data is built for the viewer, and loadAll starts every list, not only the one
        // under test.
        SidePanelData data(viewer.uid, viewer.email);
        data.loadAll();
        // Polls until no query is pending. hasFailures then rules out a list that failed and so
        // would read as empty.
        QVERIFY(waitUntil([&] { return data.isIdle(); }));
        QVERIFY(!data.hasFailures());
        QCOMPARE(namesOf(data, list, groupsBook), shown);
    }
};

QTEST_MAIN(SidePanelOrderTest)
#include "side_panel_order_test.moc"
