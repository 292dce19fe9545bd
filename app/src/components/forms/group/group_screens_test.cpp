/*
 * Checks the group screens' backend functions against a running backend with two accounts.
 * saveGroup is run over a table of add and edit cases, then through its edges: a move refused by
 * the backend, a screen closed mid-check, a name race caught only by the unique key, updates that
 * match nothing, and writes into another account's book. runGroupSave, loadGroup and loadOwnBooks
 * are checked too. Each test makes fresh books with random names, so earlier rows never collide.
 * m_other holds the foreign book and group, and m_me is the account the cases act as.
 */
#include "components/forms/group/group_page_model.h"
#include "components/forms/group/group_screens.h"
#include "held_transaction.h"
#include "backend_rows.h"
#include "row_load_cases.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"

#include <QTest>

using namespace testsupport;
using namespace group_screens;

Q_DECLARE_METATYPE(GroupScreenKind)
Q_DECLARE_METATYPE(GroupSaveEnd)
Q_DECLARE_METATYPE(GroupPageSaveEnd)

namespace {

// The screen the saves run for, open for the whole test.
PageGuard openScreen()
{
    // A static object that stays alive for the whole run, so the guard never reports the screen
    // gone.
    static QObject screen;
    return PageGuard(&screen);
}

QList<GroupRow> groupsNamed(qint64 bookId, const QString &name)
{
    // Exact equality on book and name, the same comparison saveGroup's check relies on.
    auto rows = QCoro::waitFor(GroupTable().queryRows([bookId, name](PostgrestQuery q) {
        q.eq(QStringLiteral("book_id"), bookId);
        return q.eq(QStringLiteral("name"), name);
    }));
    // A failed read counts as no rows.
    return rows ? *rows : QList<GroupRow>{};
}

GroupDraft draftFor(GroupScreenKind kind, qint64 bookId, const QString &name)
{
    // Everything else keeps GroupDraft's defaults: empty description, active true, no stored book
    // and no loaded snapshot.
    GroupDraft d;
    d.kind = kind;
    d.bookId = bookId;
    d.name = name;
    return d;
}

}  // namespace

class GroupScreensTest : public QObject
{
    Q_OBJECT

private:
    Account m_other;
    qint64 m_otherBook = 0;
    qint64 m_otherGroup = 0;
    Account m_me;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND_SQL();
        const QString domain = uniqueDomain();
        // The book and group made next follow this signUp and belong to m_other. The later signUp
        // makes m_me the account the tests act as, and tests that need m_other sign in and back.
        m_other = signUp(domain);
        m_otherBook = addBook(QStringLiteral("theirs"));
        m_otherGroup = addGroup(m_otherBook, QStringLiteral("their group"));
        m_me = signUp(domain);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Add and edit: the uniqueness rule within the chosen book, the move rule,
    // and what ends up stored. The edited group lives in book A; "target" is
    // the book chosen in the form.
    void save_data()
    {
        QTest::addColumn<GroupScreenKind>("kind");
        QTest::addColumn<QStringList>("inA");      // other groups of book A
        QTest::addColumn<QStringList>("inB");      // groups of book B
        QTest::addColumn<bool>("withContact");     // edit: the edited group has a contact
        QTest::addColumn<char>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<GroupSaveEnd>("expected");
        const auto add = GroupScreenKind::Add;
        const auto edit = GroupScreenKind::Edit;
        const QStringList none;
        const QStringList work{QStringLiteral("Work")};
        // No row sets draft.loaded, so every edit writes all four columns; name and book then
        // always count as changed, and the namesake check always runs.
        QTest::newRow("add: new name") << add << none << none << false << 'A' << QStringLiteral("Work")
                                       << GroupSaveEnd::Saved;
        QTest::newRow("add: name taken") << add << work << none << false << 'A' << QStringLiteral("Work")
                                         << GroupSaveEnd::NameTaken;
        // Differs only in letter case, and that counts as another name because the backend's
        // equality is exact.
        QTest::newRow("add: other letter case") << add << work << none << false << 'A' << QStringLiteral("work")
                                                << GroupSaveEnd::Saved;
        QTest::newRow("add: trailing blank") << add << work << none << false << 'A' << QStringLiteral("Work ")
                                             << GroupSaveEnd::Saved;
        QTest::newRow("add: blanks only") << add << none << none << false << 'A' << QStringLiteral("   ")
                                          << GroupSaveEnd::Saved;
        QTest::newRow("add: same name in another book") << add << none << work << false << 'A'
                                                        << QStringLiteral("Work") << GroupSaveEnd::Saved;
        // The edited group keeps its own name; the check leaves the group itself out, so this
        // saves.
        QTest::newRow("edit: name unchanged") << edit << none << none << false << 'A' << QStringLiteral("edited")
                                              << GroupSaveEnd::Saved;
        QTest::newRow("edit: renamed") << edit << none << none << true << 'A' << QStringLiteral("renamed")
                                       << GroupSaveEnd::Saved;
        QTest::newRow("edit: renamed to a taken name") << edit << work << none << false << 'A'
                                                       << QStringLiteral("Work") << GroupSaveEnd::NameTaken;
        QTest::newRow("edit: renamed to other letter case") << edit << work << none << false << 'A'
                                                            << QStringLiteral("WORK") << GroupSaveEnd::Saved;
        // A move from A to B with no contacts passes the flag check, and the group ends up in B.
        QTest::newRow("edit: empty group moved") << edit << none << none << false << 'B' << QStringLiteral("edited")
                                                 << GroupSaveEnd::Saved;
        QTest::newRow("edit: group with contacts moved") << edit << none << none << true << 'B'
                                                         << QStringLiteral("edited") << GroupSaveEnd::MoveRefused;
        // Trace: the group "edited" sits in A and B already holds an "edited". The move passes the
        // contact check, then the namesake query in B finds the other row, so the save ends
        // NameTaken with nothing written.
        QTest::newRow("edit: moved where the name is taken") << edit << none << QStringList{QStringLiteral("edited")}
                                                             << false << 'B' << QStringLiteral("edited")
                                                             << GroupSaveEnd::NameTaken;
    }

    void save()
    {
        QFETCH(GroupScreenKind, kind);
        QFETCH(QStringList, inA);
        QFETCH(QStringList, inB);
        QFETCH(bool, withContact);
        QFETCH(char, target);
        QFETCH(QString, name);
        QFETCH(GroupSaveEnd, expected);
        const qint64 bookA = addBook(QStringLiteral("A ") + randomToken());
        const qint64 bookB = addBook(QStringLiteral("B ") + randomToken());
        for (const QString &n : inA)
            addGroup(bookA, n);
        for (const QString &n : inB)
            addGroup(bookB, n);
        const qint64 targetBook = target == 'A' ? bookA : bookB;
        // Counted before the edited group exists, so a refused case must leave the same count
        // behind.
        const qsizetype namesakesBefore = groupsNamed(targetBook, name).size();

        GroupDraft draft = draftFor(kind, targetBook, name);
        // Differs from the default and from the stored group. A saved row shows it was written,
        // and a refused edit shows it was not.
        draft.active = false;
        if (kind == GroupScreenKind::Edit) {
            // Edits start from a group named "edited" in A; target B turns the draft into a move
            // away from storedBookId.
            draft.groupId = addGroup(bookA, QStringLiteral("edited"));
            draft.storedBookId = bookA;
            if (withContact)
                addContact(bookA, draft.groupId);
        }
        const GroupSave result = QCoro::waitFor(saveGroup(openScreen(), draft));
        QCOMPARE(result.end, expected);
        QVERIFY(!result.error);

        if (expected == GroupSaveEnd::Saved) {
            QVERIFY(result.row);
            const auto stored = rowById<GroupTable>(result.row->id());
            QVERIFY(stored);
            QCOMPARE(stored->name(), name);
            QCOMPARE(stored->bookId(), targetBook);
            // An empty description is stored as an empty text, not as none.
            QCOMPARE(stored->description(), std::optional<QString>(QString()));
            QCOMPARE(stored->active(), false);
            if (kind == GroupScreenKind::Edit)
                QCOMPARE(stored->id(), draft.groupId);
        } else {
            QVERIFY(!result.row);
            // A refusal added no row of that name to the target book.
            QCOMPARE(groupsNamed(targetBook, name).size(), namesakesBefore);
        }
        // A refused edit leaves the group in A with its old name and active still true.
        if (kind == GroupScreenKind::Edit && expected != GroupSaveEnd::Saved) {
            const auto kept = rowById<GroupTable>(draft.groupId);
            QVERIFY(kept);
            QCOMPARE(kept->bookId(), bookA);
            QCOMPARE(kept->name(), QStringLiteral("edited"));
            QCOMPARE(kept->active(), true);
        }
    }

    // The screen believed the group was already in the target book (another
    // window moved it meanwhile): the backend's refusal of the move is told as
    // the move notice, not as a failure.
    void moveRefusedByTheBackend()
    {
        const qint64 bookA = addBook(QStringLiteral("A ") + randomToken());
        const qint64 bookB = addBook(QStringLiteral("B ") + randomToken());
        GroupDraft draft = draftFor(GroupScreenKind::Edit, bookB, QStringLiteral("full"));
        draft.groupId = addGroup(bookA, QStringLiteral("full"));
        // The draft claims the group already sits in B, so saveGroup skips its own move check.
        // Only the backend's refusal of the update can stop the move.
        draft.storedBookId = bookB;
        addContact(bookA, draft.groupId);
        const GroupSave result = QCoro::waitFor(saveGroup(openScreen(), draft));
        QCOMPARE(result.end, GroupSaveEnd::MoveRefused);
        QCOMPARE(rowById<GroupTable>(draft.groupId)->bookId(), bookA);
    }

    // The screen closed while the save checks the name: nothing is written.
    void closedDuringTheNameCheck_data()
    {
        QTest::addColumn<GroupScreenKind>("kind");
        QTest::newRow("add") << GroupScreenKind::Add;
        QTest::newRow("edit") << GroupScreenKind::Edit;
    }

    void closedDuringTheNameCheck()
    {
        QFETCH(GroupScreenKind, kind);
        const qint64 book = addBook(QStringLiteral("closed ") + randomToken());
        const QString name = QStringLiteral("left ") + randomToken();
        GroupDraft draft = draftFor(kind, book, name);
        if (kind == GroupScreenKind::Edit) {
            draft.groupId = addGroup(book, QStringLiteral("before"));
            draft.storedBookId = book;
        }
        auto screen = std::make_unique<QObject>();
        QCoro::Task<GroupSave> saving = saveGroup(PageGuard(screen.get()), draft);
        // For both kinds the save first awaits the namesake query: storedBookId equals the target,
        // so no move check runs.
        QVERIFY(!saving.isReady());
        screen.reset();
        // Deleting the screen makes the guard report it gone after that read, which ends the save
        // as Gone before any write.
        QVERIFY(waitUntil([&] { return saving.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(saving)).end, GroupSaveEnd::Gone);
        QVERIFY(groupsNamed(book, name).isEmpty());
        if (kind == GroupScreenKind::Edit)
            QCOMPARE(rowById<GroupTable>(draft.groupId)->name(), QStringLiteral("before"));
    }

    // Two saves past the screen's check at once: the row of the other save is
    // not committed while this one checks, so only the backend's unique key
    // catches the name, and that must read as "name taken".
    void nameTakenByARace_data()
    {
        QTest::addColumn<GroupScreenKind>("kind");
        QTest::newRow("add") << GroupScreenKind::Add;
        QTest::newRow("edit") << GroupScreenKind::Edit;
    }

    void nameTakenByARace()
    {
        QFETCH(GroupScreenKind, kind);
        const qint64 book = addBook(QStringLiteral("race ") + randomToken());
        const QString name = QStringLiteral("race ") + randomToken();
        GroupDraft draft = draftFor(kind, book, name);
        if (kind == GroupScreenKind::Edit) {
            draft.groupId = addGroup(book, QStringLiteral("before"));
            draft.storedBookId = book;
        }
        // Another transaction inserts the same name and stays open, so the save's namesake query
        // cannot see that row yet.
        HeldTransaction other;
        QVERIFY(other.begin(QStringLiteral("insert into public.\"group\" (book_id, name) values (%1, '%2')")
                                .arg(book)
                                .arg(name)));
        auto save = saveGroup(openScreen(), draft);
        // Waits until the save's own write stalls behind the open insert. After the commit the
        // backend refuses the write, and refusal maps that to NameTaken.
        QVERIFY(other.waitUntilBlocking());
        QVERIFY(other.commit());
        const GroupSave result = QCoro::waitFor(std::move(save));
        QCOMPARE(result.end, GroupSaveEnd::NameTaken);
        // Only the other transaction's row exists.
        QCOMPARE(groupsNamed(book, name).size(), 1);
        if (kind == GroupScreenKind::Edit)
            QCOMPARE(rowById<GroupTable>(draft.groupId)->name(), QStringLiteral("before"));
    }

    // An update that changed no row is a refusal, never "saved".
    void updateOfNoRow_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("id 0") << 0;
        QTest::newRow("id that matches nothing") << 1;
        QTest::newRow("group of another account") << 2;
    }

    void updateOfNoRow()
    {
        QFETCH(int, which);
        const qint64 book = addBook(QStringLiteral("nothing ") + randomToken());
        // Zero, an id a million past a fresh group, and the other account's group: none of them is
        // an own group the update can change.
        const qint64 ids[] = {0, addGroup(book, QStringLiteral("gone")) + 1000000, m_otherGroup};
        GroupDraft draft = draftFor(GroupScreenKind::Edit, book, QStringLiteral("nothing"));
        // Without storedBookId there is no move check. The namesake check passes, and the update
        // returns no row.
        draft.groupId = ids[which];
        const GroupSave result = QCoro::waitFor(saveGroup(openScreen(), draft));
        QCOMPARE(result.end, GroupSaveEnd::NotChanged);
        QVERIFY(groupsNamed(book, QStringLiteral("nothing")).isEmpty());
    }

    // A write the backend refuses for any other reason (here: into another
    // account's book) is a failure with the backend's error, never "saved".
    void writeIntoAnotherAccountsBook_data()
    {
        QTest::addColumn<GroupScreenKind>("kind");
        QTest::newRow("add") << GroupScreenKind::Add;
        QTest::newRow("edit") << GroupScreenKind::Edit;
    }

    void writeIntoAnotherAccountsBook()
    {
        QFETCH(GroupScreenKind, kind);
        const qint64 own = addBook(QStringLiteral("own ") + randomToken());
        // The target is m_other's book: the add inserts there, and the edit moves an own group
        // there.
        GroupDraft draft = draftFor(kind, m_otherBook, QStringLiteral("intruder"));
        if (kind == GroupScreenKind::Edit) {
            draft.groupId = addGroup(own, QStringLiteral("mine"));
            draft.storedBookId = own;
        }
        const GroupSave result = QCoro::waitFor(saveGroup(openScreen(), draft));
        // The refusal carries neither the name code nor the move match, so it comes back as Failed
        // with the backend's error.
        QCOMPARE(result.end, GroupSaveEnd::Failed);
        QVERIFY(result.error);
        QCOMPARE(result.error->kind, supabase::ErrorKind::Database);
        if (kind == GroupScreenKind::Edit)
            QCOMPARE(rowById<GroupTable>(draft.groupId)->bookId(), own);
        // Reads as m_other to see that nothing reached their book, then signs back in as m_me for
        // the later tests.
        signIn(m_other);
        QVERIFY(groupsNamed(m_otherBook, QStringLiteral("intruder")).isEmpty());
        signIn(m_me);
    }

    // The screen's Save flow, run without a window. Pressed before the book
    // list came, it reads the list itself and hands it back for the drop-down;
    // it writes only into an offered own book; an invalid form, or a screen
    // closed during the list's read, writes nothing.
    void pageSave_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("listGiven");
        QTest::addColumn<bool>("ownBook");  // false: another account's book
        QTest::addColumn<bool>("closed");   // the screen closes during the first wait
        QTest::addColumn<GroupPageSaveEnd>("expected");
        QTest::newRow("list read by the save") << true << false << true << false << GroupPageSaveEnd::Saved;
        QTest::newRow("list given") << true << true << true << false << GroupPageSaveEnd::Saved;
        QTest::newRow("another account's book, list read") << true << false << false << false
                                                           << GroupPageSaveEnd::NoBook;
        QTest::newRow("another account's book, list given") << true << true << false << false
                                                            << GroupPageSaveEnd::NoBook;
        QTest::newRow("invalid form") << false << false << true << false << GroupPageSaveEnd::Invalid;
        QTest::newRow("closed during the list's read") << true << false << true << true << GroupPageSaveEnd::Gone;
    }

    void pageSave()
    {
        QFETCH(bool, valid);
        QFETCH(bool, listGiven);
        QFETCH(bool, ownBook);
        QFETCH(bool, closed);
        QFETCH(GroupPageSaveEnd, expected);
        const qint64 own = addBook(QStringLiteral("page ") + randomToken());
        const QString name = QStringLiteral("page ") + randomToken();
        GroupSaveRequest request;
        request.formValid = valid;
        // Only add drafts. ownBook false points at m_other's book, which m_me's offered list never
        // holds, so the expected end is NoBook.
        request.draft = draftFor(GroupScreenKind::Add, ownBook ? own : m_otherBook, name);
        request.userId = m_me.uid;
        if (listGiven) {
            const auto books = QCoro::waitFor(loadOwnBooks(m_me.uid));
            QVERIFY(books);
            request.books = *books;
        }
        auto screen = std::make_unique<QObject>();
        // The screen's save without the widget, guarded by an object this test can delete.
        QCoro::Task<GroupPageSave> saving = runGroupSave(PageGuard(screen.get()), request);
        // The closed case deletes the screen while the save still waits on its book read.
        if (closed) {
            QVERIFY(!saving.isReady());
            screen.reset();
        }
        const GroupPageSave ended = QCoro::waitFor(std::move(saving));
        QCOMPARE(ended.end, expected);
        QVERIFY(!ended.error);
        // The save reads the list, and hands it back, only for a valid form without a given list
        // whose screen stayed open.
        const bool listRead = valid && !listGiven && !closed;
        QCOMPARE(ended.books.has_value(), listRead);
        if (listRead) {
            QVERIFY(isOfferedBook(*ended.books, own));
            QVERIFY(!isOfferedBook(*ended.books, m_otherBook));
        }
        // Only a Saved end leaves exactly one group of that name in the own book.
        QCOMPARE(groupsNamed(own, name).size(), expected == GroupPageSaveEnd::Saved ? 1 : 0);
    }

    void load_data() { rowLoadCases(); }

    void load()
    {
        QFETCH(int, which);
        QFETCH(GroupLoadEnd, expected);
        const qint64 book = addBook(QStringLiteral("load ") + randomToken());
        // Inserted without a description, so the read must give none; GroupColumns::of would turn
        // that into an empty text.
        const qint64 own = insertRow<GroupTable>({{QStringLiteral("book_id"), book},
                                                  {QStringLiteral("name"), QStringLiteral("loaded")},
                                                  {QStringLiteral("active"), false}});
        // Indexed by the which column from rowLoadCases: zero, an own group, an id past it, and
        // the other account's group.
        const qint64 ids[] = {0, own, own + 1000000, m_otherGroup};
        const GroupLoad load = QCoro::waitFor(loadGroup(ids[which]));
        QCOMPARE(load.end, expected);
        QVERIFY(!load.error);
        if (expected == GroupLoadEnd::Loaded) {
            QCOMPARE(load.rows.size(), 1);
            QCOMPARE(load.row().name(), QStringLiteral("loaded"));
            QCOMPARE(load.row().bookId(), book);
            QCOMPARE(load.row().active(), false);
            QCOMPARE(load.row().description(), std::nullopt);
        } else {
            QVERIFY(load.rows.isEmpty());
        }
    }

    // Only the user's own books are offered, also when others share theirs.
    void ownBooksOnly()
    {
        signIn(m_other);
        // Made as m_other and shared with m_me, so m_me can see it but does not own it.
        const qint64 shared = addBook(QStringLiteral("shared ") + randomToken());
        shareWith(shared, m_me.uid);
        signIn(m_me);
        const qint64 mine = addBook(QStringLiteral("mine ") + randomToken());
        const auto books = QCoro::waitFor(loadOwnBooks(m_me.uid));
        QVERIFY(books);
        QVERIFY(isOfferedBook(*books, mine));
        QVERIFY(!isOfferedBook(*books, shared));
        QVERIFY(!isOfferedBook(*books, std::nullopt));
        // Every offered book carries m_me's uid in user_id.
        for (const BookRow &b : *books)
            QCOMPARE(b.data().value(QStringLiteral("user_id")).toString(), m_me.uid);
    }
};

QTEST_MAIN(GroupScreensTest)
#include "group_screens_test.moc"
