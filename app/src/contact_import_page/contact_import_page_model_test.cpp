// The import screen's model and its Import press without a window: which group
// answer is taken, and that a press tells the user nothing until its end is
// applied.

#include "backend/supabase/database/tables/contact.h"
#include "contact_import_page/contact_import_page_model.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/upload/upload_data.h"

#include "backend_rows.h"
#include "screen_pushes.h"
#include "test_support.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace testsupport;

// Registering GroupsLoadEnd and ImportPressEnd as metatypes lets QTest::addColumn and QFETCH carry
// them as data columns in the data-driven tests below.
Q_DECLARE_METATYPE(GroupsLoadEnd)
Q_DECLARE_METATYPE(ImportPressEnd)

namespace {
// Builds a group row for book 1 from a JSON object with id and name, the shape takeGroups receives
// in a group answer.
GroupRow group(qint64 id, const QString &name)
{
    return GroupRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("book_id"), 1}});
}
}  // namespace

class ContactImportPageModelTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        // The expected snack texts in pressTellsNothingByItself are English, so the language is
        // fixed once for the whole class.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    void init()
    {
        // Clearing the recorded pushes and snack bars before every row means each row's
        // comparisons see only what its own press told.
        m_pushed.clear();
        clearSnackBars();
    }

    // A group answer is taken only for the book still chosen, with the switch
    // still on; otherwise the chooser keeps its options.
    void groupAnswerIsTakenForTheChosenBookOnly_data()
    {
        // "meanwhile" names what changes between building the answer and taking it; the empty
        // string means nothing changes.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<GroupsLoadEnd>("end");
        QTest::newRow("nothing changed") << QString() << GroupsLoadEnd::Loaded;
        QTest::newRow("another book chosen") << QStringLiteral("book") << GroupsLoadEnd::Outdated;
        QTest::newRow("no book chosen") << QStringLiteral("no book") << GroupsLoadEnd::Outdated;
        QTest::newRow("switch turned off") << QStringLiteral("switch") << GroupsLoadEnd::Outdated;
        QTest::newRow("read failed") << QStringLiteral("failed") << GroupsLoadEnd::Failed;
    }
    void groupAnswerIsTakenForTheChosenBookOnly()
    {
        QFETCH(QString, meanwhile);
        QFETCH(GroupsLoadEnd, end);
        ContactImportPageModel model;
        model.bookDropDownValue = 1;
        model.assignGroupSwitchValue = true;
        model.setGroups({group(5, QStringLiteral("Before"))});
        // The answer is for book 1 with the single group 7 "Servers", while the chooser already
        // holds group 5 "Before", so the checks below show which list won.
        GroupsLoad load{GroupsLoadEnd::Loaded, 1, {group(7, QStringLiteral("Servers"))}, std::nullopt};
        // Each branch changes the model after the answer was built, as a user acting while the
        // read was in flight would; "failed" instead replaces the answer with a Failed end and no
        // rows.
        if (meanwhile == u"book")
            model.bookDropDownValue = 2;
        else if (meanwhile == u"no book")
            model.bookDropDownValue.reset();
        else if (meanwhile == u"switch")
            model.assignGroupSwitchValue = false;
        else if (meanwhile == u"failed")
            load = GroupsLoad{GroupsLoadEnd::Failed, 1, {}, std::nullopt};
        // For example, in "another book chosen" the answer is for book 1 but the model now holds
        // book 2, so takeGroups returns Outdated.
        QCOMPARE(model.takeGroups(load, false), end);
        // Only a Loaded end replaces the options, giving ids {7}, names {"Servers"} and set
        // bookGroupRows; any other end leaves {5}, {"Before"} and no bookGroupRows.
        const bool taken = end == GroupsLoadEnd::Loaded;
        QCOMPARE(model.groupIds, QList<qint64>{taken ? 7 : 5});
        QCOMPARE(model.groupNames, QStringList{taken ? QStringLiteral("Servers") : QStringLiteral("Before")});
        QCOMPARE(model.bookGroupRows.has_value(), taken);
    }

    // The press run without a screen: it may read and write, but the snack bars
    // and the push come only with tellPressEnd, as the screen applies the end.
    void pressTellsNothingByItself_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ImportPressEnd>("end");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("pushed");
        QTest::newRow("form invalid") << QStringLiteral("invalid") << ImportPressEnd::Invalid << QStringList()
                                      << QStringList();
        QTest::newRow("no book of one's own")
            << QStringLiteral("no book") << ImportPressEnd::NoBook
            << QStringList{QStringLiteral("You have no address book yet. Add a book first.")} << QStringList();
        QTest::newRow("imported") << QStringLiteral("import") << ImportPressEnd::Finished
                                  << QStringList{QStringLiteral("Number of contacts added:1")}
                                  << QStringList{QStringLiteral("contactListPage")};
    }
    void pressTellsNothingByItself()
    {
        QFETCH(QString, kind);
        QFETCH(ImportPressEnd, end);
        QFETCH(QStringList, told);
        QFETCH(QStringList, pushed);
        REQUIRE_BACKEND();
        signUp();
        // Scripted dialogs record any prompt; the last check expects none, since the file's one ID
        // is fresh.
        ScopedScriptedDialogs dialogs;
        ContactImportPageModel model;
        std::optional<qint64> book;
        if (kind != u"no book")
            book = addBook(QStringLiteral("Main"));
        model.bookDropDownValue = book;
        // A random cid from 5,000,000,000 to 5,999,999,999 keeps rows from earlier runs from
        // matching it and raising the duplicate prompt.
        const qint64 cid = 5'000'000'000 + qint64(QRandomGenerator::global()->bounded(1'000'000'000));
        model.acceptedFile = AcceptedImportFile{
            QStringLiteral("k.csv"),
            QJsonArray{QJsonObject{{QStringLiteral("cid"), QString::number(cid)}, {QStringLiteral("name"), QStringLiteral("A")}}}};

        QObject page;
        // The flag passed in is the form's validity; only the "import" row yields a draft that
        // runs, since "invalid" fails it and "no book" has no book to write to.
        const ImportDraft draft = model.importDraft(kind != u"invalid");
        QCOMPARE(draft.runs(), kind == u"import");
        // A plain QObject stands in as the guarded page, and waitFor drives the press coroutine to
        // its end with no widget.
        const ImportPress press = QCoro::waitFor(runImportPress(PageGuard(&page), draft));
        QCOMPARE(press.end, end);
        // Right after the press nothing has been told, no snack text and no route, even in the row
        // where a contact was written.
        QVERIFY2(snackTexts().isEmpty(), qPrintable(snackTexts().join(u'|')));
        QVERIFY(m_pushed.routes().isEmpty());
        if (book)
            QCOMPARE(rowsWhere<ContactTable>(QStringLiteral("book_id"), *book, QStringLiteral("id")).size(),
                     kind == u"import" ? 1 : 0);

        // Books returned with the press are taken before the end is told, in the same order as the
        // widget's applyPress.
        if (press.books)
            model.takeBooks(*press.books);
        // tellPressEnd is what shows the snack texts and pushes the route; for the import row that
        // is "Number of contacts added:1" and "contactListPage".
        tellPressEnd(press);
        QCOMPARE(snackTexts(), told);
        QCOMPARE(m_pushed.routes(), pushed);
        QVERIFY(dialogs.service().asked().isEmpty());
    }
};

QTEST_MAIN(ContactImportPageModelTest)
#include "contact_import_page_model_test.moc"
