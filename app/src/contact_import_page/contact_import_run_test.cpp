// The import run against the local backend: what is stored, the duplicate
// prompts, and that a bad item or a refused write stores nothing.

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/group.h"
#include "contact_import_page/contact_import_logic.h"
#include "contact_import_page/contact_import_run.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/upload/upload_data.h"

#include "backend_rows.h"
#include "screen_pushes.h"
#include "test_support.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace testsupport;

namespace {

// Builds one contact item for a file. The ID is taken as any JSON value, so the bad-item rows can
// pass a number, an array or a missing key where a string is expected; name and description
// default to "Alias" and "Desc".
QJsonObject item(const QJsonValue &cid, const QJsonValue &name = QStringLiteral("Alias"),
                 const QJsonValue &description = QStringLiteral("Desc"))
{
    return QJsonObject{{QStringLiteral("cid"), cid}, {QStringLiteral("name"), name},
                       {QStringLiteral("description"), description}};
}

// Turns IDs into a well-formed file. Each ID becomes its decimal string, the name "C" plus the ID
// and the default description: 5 becomes {"cid":"5","name":"C5","description":"Desc"}.
QJsonArray items(const QList<qint64> &cids)
{
    QJsonArray out;
    for (qint64 cid : cids)
        out.append(item(QString::number(cid), QStringLiteral("C%1").arg(cid)));
    return out;
}

// A random token is added to the name so books made by different tests and runs never share a
// name; the new book's ID is returned.
qint64 newBook(const QString &name) { return addBook(name + u' ' + randomToken()); }

// The rows of one book. duplicates compares cidsOf with an expected list in file order, so the
// order of the rows returned here matters there.
QList<ContactRow> contactsOf(qint64 bookId)
{
    return rowsWhere<ContactTable>(QStringLiteral("book_id"), bookId, QStringLiteral("id"));
}

QList<qint64> cidsOf(qint64 bookId)
{
    QList<qint64> out;
    for (const ContactRow &row : contactsOf(bookId))
        out.append(row.cid());
    return out;
}

// A connection ID no other test uses.
qint64 freshCid() { return 1'000'000'000 + qint64(QRandomGenerator::global()->bounded(1'000'000'000)); }

// A run as the screen makes it: the run, then (while the page is there) what it
// tells the user.
ImportRunResult run(ImportRunRequest request, QObject *page)
{
    // The page is watched through a QPointer because a dialog callback may delete it during the
    // run. Afterwards, a null pointer means the screen is gone.
    const QPointer<QObject> alive(page);
    // Blocks until the coroutine has finished, driving the event loop, so every dialog answer and
    // backend reply is handled inside this call.
    const ImportRunResult result = QCoro::waitFor(runImport(PageGuard(page), std::move(request)));
    // As on the screen, nothing is told once the page is gone. leavingDuringThePromptWritesNothing
    // relies on this to see no second push.
    if (alive)
        tellImportEnd(result);
    return result;
}

// Answers every dialog by calling `onShow` first (it may close the page).
class CallbackDialogs final : public DialogService
{
public:
    // Decides each answer when the dialog is shown. A returned empty optional stands for a dialog
    // closed without a button.
    std::function<std::optional<bool>(const TzDialogRequest &)> onShow;
    // The answer is ready at once, so the run continues from its await without waiting for a real
    // dialog.
    QCoro::Task<std::optional<bool>> show(TzDialogRequest request) override { co_return onShow(request); }
};

}  // namespace

// Runs against the local backend as one signed-up user, except where a test signs up again. Each
// test gets a new book, a new page object, empty push records and an empty snack bar history from
// init.
class ContactImportRunTest : public QObject
{
    Q_OBJECT

    qint64 m_book = 0;
    // Held through a unique_ptr so a test can delete the page in the middle of a run and make
    // PageGuard report it gone.
    std::unique_ptr<QObject> m_page;
    // Records the routes pushed during a test; init clears it, so routes() holds only that test's
    // pushes.
    ScreenPushes m_pushed;

    // Builds the request a screen would make: the file, the test's current book, an optional group
    // and the default picture.
    ImportRunRequest request(QJsonArray fileItems, std::optional<qint64> groupId = {}) const
    {
        return ImportRunRequest{std::move(fileItems), m_book, groupId, defaultAvatarUrl()};
    }

private Q_SLOTS:
    // Signs up only when the backend is reachable. Each test then begins with REQUIRE_BACKEND in
    // init, so no test touches the backend otherwise.
    void initTestCase()
    {
        startBackend();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        if (backendAvailable())
            signUp();
    }

    // A book of its own per test keeps contacts from earlier tests out of its counts and duplicate
    // prompts.
    void init()
    {
        REQUIRE_BACKEND();
        m_book = newBook(QStringLiteral("Import"));
        m_page = std::make_unique<QObject>();
        m_pushed.clear();
        // Cleared so that tests can assert the exact size of the snack bar history.
        TzSnackBarHost::resetForTesting();
    }

    // Both count texts are compared exactly as written, including the space after the colon in one
    // language and not in the other.
    void storesNewContacts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("countText");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Number of contacts added:3");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Liczba dodanych kontaktów: 3");
    }
    void storesNewContacts()
    {
        QFETCH(QString, language);
        QFETCH(QString, countText);
        // An account of its own: the largest ID must be new to it.
        signUp();
        // The book made in init belongs to the previous account, so a new book is needed under the
        // new one.
        m_book = newBook(QStringLiteral("Import"));
        // The language is set before the run, because the count text is built inside
        // tellImportEnd.
        TzLanguage::instance().setLanguage(language);
        ScopedScriptedDialogs dialogs;
        const qint64 a = freshCid();
        QJsonArray file{item(QString::number(a), QStringLiteral("Office"), QStringLiteral("Front desk")),
                        item(QString::number(a + 1), QStringLiteral("Żółw"), QString()),
                        item(QStringLiteral("9223372036854775807"), QStringLiteral("Largest"))};
        const auto result = run(request(file), m_page.get());
        // Set back to English before the assertions, so later tests that expect English texts are
        // not affected.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(result.outcome, ImportRunOutcome::Imported);
        QCOMPARE(result.added, 3);
        // None of the IDs exists for the new account, so no duplicate question may be asked.
        QVERIFY(dialogs.service().asked().isEmpty());
        const auto rows = contactsOf(m_book);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cid(), a);
        QCOMPARE(rows[0].alias(), QStringLiteral("Office"));
        QCOMPARE(rows[0].description(), std::optional<QString>(QStringLiteral("Front desk")));
        QCOMPARE(rows[1].alias(), QStringLiteral("Żółw"));
        QCOMPARE(rows[2].cid(), std::numeric_limits<qint64>::max());
        for (const ContactRow &row : rows) {
            QCOMPARE(row.avatarUrl(), std::optional<QString>(defaultAvatarUrl()));
            // Fields that the file does not carry are stored as empty strings, not as nulls.
            for (const auto &empty : {row.company(), row.person(), row.phone(), row.email()})
                QCOMPARE(empty, std::optional<QString>(QString()));
            // No group was requested, so each row must have a null group.
            QVERIFY(!row.groupId());
            QVERIFY(row.active());
            QVERIFY(!row.favourite());
            QVERIFY(!row.hidden());
        }
        // Exactly one snack bar, the count; no error was shown on the way.
        const auto &shown = TzSnackBarHost::instance().history();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, countText);
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
    }

    // A name of any length is imported whole (10,000 characters, 20,000 bytes).
    void storesANameOfTenThousandCharacters()
    {
        signUp();
        m_book = newBook(QStringLiteral("Import"));
        ScopedScriptedDialogs dialogs;
        const qint64 a = freshCid();
        // 9,999 copies of U+0142 and a full stop make 10,000 characters. U+0142 takes two bytes in
        // UTF-8, so the name is 19,999 + 1 = 20,000 bytes.
        const QString name = QString(9999, QChar(0x142)) + u'.';  // "łłł…."
        const auto result = run(request(QJsonArray{item(QString::number(a), name)}), m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::Imported);
        QCOMPARE(result.added, 1);
        const auto rows = contactsOf(m_book);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].alias(), name);
    }

    // An ID the user has already, or one that an earlier stored item of the file
    // brings, is asked about; only "Yes" stores it.
    void duplicates_data()
    {
        // Offsets keep the rows short; each test adds them to one freshCid, so IDs do not clash
        // across tests.
        QTest::addColumn<QList<int>>("inBook");  // offsets from a fresh ID
        QTest::addColumn<QList<int>>("file");
        QTest::addColumn<QList<int>>("answers");  // 1 yes, 0 no, -1 closed outside
        QTest::addColumn<QList<int>>("stored");   // the imported IDs, in order
        // Trace: offset 0 is already in the book, so the file's first item is asked about; "Yes"
        // stores it, and offset 1 is new and stored without a question.
        QTest::newRow("in the book, yes") << QList<int>{0} << QList<int>{0, 1} << QList<int>{1} << QList<int>{0, 1};
        QTest::newRow("in the book, no") << QList<int>{0} << QList<int>{0, 1} << QList<int>{0} << QList<int>{1};
        // The file order is reversed here: 1 is stored, then the question about 0 is closed
        // without an answer, and only 1 is expected in the book.
        QTest::newRow("in the book, closed outside")
            << QList<int>{0} << QList<int>{1, 0} << QList<int>{-1} << QList<int>{1};
        // The first 2 is stored without a question and added to the known set, so the second 2 is
        // asked about; "Yes" stores both.
        QTest::newRow("twice in the file, yes") << QList<int>{} << QList<int>{2, 2} << QList<int>{1} << QList<int>{2, 2};
        QTest::newRow("twice in the file, no") << QList<int>{} << QList<int>{2, 3, 2} << QList<int>{0}
                                               << QList<int>{2, 3};
        // Both copies of 0 are asked about. "No" skips the first and "Yes" takes the second, so 0
        // is stored once.
        QTest::newRow("in the book and twice in the file")
            << QList<int>{0} << QList<int>{0, 0} << QList<int>{0, 1} << QList<int>{0};
        // Everything is declined, so the run still ends as Imported, with nothing written and a
        // count of 0.
        QTest::newRow("everything declined") << QList<int>{0} << QList<int>{0} << QList<int>{0} << QList<int>{};
    }
    void duplicates()
    {
        QFETCH(QList<int>, inBook);
        QFETCH(QList<int>, file);
        QFETCH(QList<int>, answers);
        QFETCH(QList<int>, stored);
        const qint64 base = freshCid();
        QList<qint64> before;
        for (int offset : inBook)
            before.append(base + offset);
        if (!before.isEmpty()) {
            ScopedScriptedDialogs setup;
            // The IDs that should already exist are stored through the same run path, with no
            // dialogs, and the count must match.
            QCOMPARE(run(request(items(before)), m_page.get()).added, before.size());
        }
        ScopedScriptedDialogs dialogs;
        // Answers are queued in file order. The checks at 520 and 521 require each queued answer
        // to be used exactly once.
        for (int a : answers)
            dialogs.service().answer(a < 0 ? std::nullopt : std::optional<bool>(a == 1));
        QList<qint64> fileCids;
        for (int offset : file)
            fileCids.append(base + offset);
        // Cleared after the setup run, so history().last() below is this run's count.
        TzSnackBarHost::resetForTesting();
        const auto result = run(request(items(fileCids)), m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::Imported);
        QCOMPARE(dialogs.service().asked().size(), answers.size());
        QCOMPARE(dialogs.service().remainingAnswers(), 0);
        for (const TzDialogRequest &asked : dialogs.service().asked()) {
            QCOMPARE(asked.title, QStringLiteral("Import contacts"));
            QVERIFY(asked.message.startsWith(QStringLiteral("Contact with ID already exists: ")));
            QVERIFY(asked.message.endsWith(QStringLiteral(". Add it anyway?")));
            QCOMPARE(asked.buttons.size(), 2);
            QCOMPARE(asked.buttons[0].text, QStringLiteral("No"));
            QCOMPARE(asked.buttons[1].text, QStringLiteral("Yes"));
        }
        // Up to the first prompt every item is taken, so the first prompt names the
        // first ID seen before.
        QSet<qint64> seen(before.begin(), before.end());
        // Trace for "twice in the file, no" (file 2, 3, 2): 2 and 3 are added to seen, then the
        // second 2 is found, so the first question must name it.
        for (qint64 cid : fileCids) {
            if (seen.contains(cid)) {
                QCOMPARE(dialogs.service().asked().first().message,
                         QStringLiteral("Contact with ID already exists: %1. Add it anyway?").arg(cid));
                break;
            }
            seen.insert(cid);
        }
        // The expected IDs of the book: the setup rows first, then the stored offsets in file
        // order.
        QList<qint64> expected = before;
        for (int offset : stored)
            expected.append(base + offset);
        QCOMPARE(cidsOf(m_book), expected);
        QCOMPARE(result.added, stored.size());
        QCOMPARE(TzSnackBarHost::instance().history().last().text,
                 QStringLiteral("Number of contacts added:%1").arg(stored.size()));
    }

    // A file too large for one address's ID list (2,000 IDs of 18 digits, some
    // 40 KiB of list): the IDs the user has are found wherever they lie in it,
    // the last one too, and everything else is stored.
    void largeFileOfLongIds()
    {
        signUp();
        m_book = newBook(QStringLiteral("Import"));
        constexpr int kCount = 2000;
        // 10^17 plus a random multiple of 1000 gives 18-digit IDs. Adding up to 1999 × 7 = 13,993
        // keeps every ID at 18 digits and distinct from the others.
        const qint64 base = 100'000'000'000'000'000 + qint64(QRandomGenerator::global()->bounded(1'000'000'000)) * 1000;
        QList<qint64> file;
        for (int i = 0; i < kCount; ++i)
            file.append(base + qint64(i) * 7);
        // The known IDs are spread over the file: its first two, the middle, both sides of the
        // 1000th position and its last two.
        const QList<int> knownAt{0, 1, 333, 999, 1000, 1500, kCount - 2, kCount - 1};
        QList<qint64> before;
        for (int i : knownAt)
            before.append(file[i]);
        {
            ScopedScriptedDialogs setup;
            QCOMPARE(run(request(items(before)), m_page.get()).added, before.size());
        }
        ScopedScriptedDialogs dialogs;
        QSet<qint64> declined;
        // Even positions in knownAt get "Yes" and odd ones "No". Four of the eight are declined,
        // so 2000 − 4 = 1996 are expected as added.
        for (qsizetype k = 0; k < knownAt.size(); ++k) {
            const bool yes = k % 2 == 0;
            dialogs.service().answer(yes);
            if (!yes)
                declined.insert(file[knownAt[k]]);
        }
        TzSnackBarHost::resetForTesting();
        const auto result = run(request(items(file)), m_page.get());
        QVERIFY2(result.outcome == ImportRunOutcome::Imported, qPrintable(result.failureText));
        QStringList asked;
        for (const TzDialogRequest &question : dialogs.service().asked())
            asked.append(question.message);
        QStringList expectedAsked;
        for (qint64 cid : std::as_const(before))
            expectedAsked.append(QStringLiteral("Contact with ID already exists: %1. Add it anyway?").arg(cid));
        // Questions come in file order, and knownAt is ascending, so they must match before in
        // order.
        QCOMPARE(asked, expectedAsked);
        QCOMPARE(result.added, kCount - declined.size());
        QList<qint64> expected = before;
        for (qint64 cid : std::as_const(file))
            if (!declined.contains(cid))
                expected.append(cid);
        QList<qint64> stored = cidsOf(m_book);
        // Both lists are sorted, so this test does not depend on the order of the rows.
        std::sort(expected.begin(), expected.end());
        std::sort(stored.begin(), stored.end());
        QCOMPARE(stored, expected);
        QCOMPARE(TzSnackBarHost::instance().history().last().text,
                 QStringLiteral("Number of contacts added:%1").arg(result.added));
    }

    // One bad item refuses the whole file before anything is asked or stored.
    void badItemRefusesTheFile_data()
    {
        QTest::addColumn<QJsonValue>("bad");
        QTest::addColumn<QString>("reason");
        // Each row gives a bad item and a piece of the expected reason. The whole message is not
        // compared.
        QTest::newRow("minus") << QJsonValue(item(QStringLiteral("-5"))) << QStringLiteral("\"-5\" is not made of the digits");
        QTest::newRow("blank") << QJsonValue(item(QStringLiteral(" 5"))) << QStringLiteral("\" 5\" is not made of the digits");
        QTest::newRow("letters") << QJsonValue(item(QStringLiteral("12a"))) << QStringLiteral("\"12a\" is not made");
        QTest::newRow("too large") << QJsonValue(item(QStringLiteral("9223372036854775808")))
                                   << QStringLiteral("is too large");
        QTest::newRow("a number") << QJsonValue(item(5)) << QStringLiteral("\"5\" is not made of the digits");
        QTest::newRow("no cid") << QJsonValue(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}})
                                << QStringLiteral("it has no connection ID");
        QTest::newRow("name not text") << QJsonValue(item(QStringLiteral("77"), 7)) << QStringLiteral("the name of ID \"77\"");
        QTest::newRow("description not text")
            << QJsonValue(item(QStringLiteral("77"), QStringLiteral("n"), QJsonArray{}))
            << QStringLiteral("the description of ID \"77\"");
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("77")) << QStringLiteral("it is not a contact");
    }
    void badItemRefusesTheFile()
    {
        QFETCH(QJsonValue, bad);
        QFETCH(QString, reason);
        ScopedScriptedDialogs dialogs;
        const qint64 base = freshCid();
        QJsonArray file = items({base, base + 1, base + 2, base + 3});
        // The bad item goes in at index 2, so the notice must call it contact 3 of the file
        // (counted from one).
        file.insert(2, bad);
        const auto result = run(request(file), m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::BadItem);
        // The notice is the only dialog; it is shown before any duplicate query or question.
        QCOMPARE(dialogs.service().asked().size(), 1);
        const TzDialogRequest notice = dialogs.service().asked().first();
        QCOMPARE(notice.title, QStringLiteral("Import contacts"));
        QVERIFY2(notice.message.startsWith(QStringLiteral("Nothing was imported. Contact 3 of the file: ")),
                 qPrintable(notice.message));
        QVERIFY2(notice.message.contains(reason), qPrintable(notice.message));
        QCOMPARE(notice.buttons.size(), 1);
        QCOMPARE(contactsOf(m_book).size(), 0);
        // tellImportEnd shows no snack bar and pushes nothing for BadItem; the notice was the only
        // word to the user.
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
        QVERIFY(m_pushed.routes().isEmpty());
    }

    void groupOfTheBook_data()
    {
        QTest::addColumn<bool>("withGroup");
        QTest::newRow("group chosen") << true;
        QTest::newRow("no group") << false;
    }
    void groupOfTheBook()
    {
        QFETCH(bool, withGroup);
        ScopedScriptedDialogs dialogs;
        // The group belongs to the test's own book, so the write is accepted with or without it.
        const qint64 group = addGroup(m_book, QStringLiteral("G"));
        const qint64 a = freshCid();
        const auto result = run(request(items({a, a + 1}), withGroup ? std::optional<qint64>(group) : std::nullopt),
                                m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::Imported);
        for (const ContactRow &row : contactsOf(m_book))
            QCOMPARE(row.groupId(), withGroup ? std::optional<qint64>(group) : std::nullopt);
    }

    // A write the backend refuses (here: a group of another book) stores none of
    // the contacts, and says so.
    void refusedWriteStoresNothing()
    {
        ScopedScriptedDialogs dialogs;
        const qint64 otherBook = newBook(QStringLiteral("Other"));
        // A group of another book, which the backend refuses for this book's contacts.
        const qint64 foreignGroup = addGroup(otherBook, QStringLiteral("G"));
        const qint64 a = freshCid();
        const auto result = run(request(items({a, a + 1, a + 2, a + 3, a + 4}), foreignGroup), m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::WriteFailed);
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(contactsOf(m_book).size(), 0);
        // Neither book gets a row, so the write was all or nothing.
        QCOMPARE(contactsOf(otherBook).size(), 0);
        const auto &shown = TzSnackBarHost::instance().history();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.startsWith(QStringLiteral("The contacts could not be stored. Nothing was imported.")));
        // Pressed again with a sound request, the same items go in once.
        const auto again = run(request(items({a, a + 1, a + 2, a + 3, a + 4})), m_page.get());
        // All five go in on the second press and no question is asked, because the refused write
        // left none of the IDs behind.
        QCOMPARE(again.added, 5);
        QVERIFY(dialogs.service().asked().isEmpty());
    }

    // The chosen book (or group) removed while the screen is open, from another
    // window: the refusal names what is gone, not a missing right.
    void removedTargetIsNamed_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("book, en") << QStringLiteral("book") << QStringLiteral("en")
                                  << QStringLiteral("The chosen book no longer exists. Nothing was imported.");
        QTest::newRow("book, pl") << QStringLiteral("book") << QStringLiteral("pl")
                                  << QStringLiteral("Wybrana książka już nie istnieje. Nic nie zaimportowano.");
        QTest::newRow("group, en") << QStringLiteral("group") << QStringLiteral("en")
                                   << QStringLiteral("The chosen group no longer exists. Nothing was imported.");
    }
    void removedTargetIsNamed()
    {
        QFETCH(QString, removed);
        QFETCH(QString, language);
        QFETCH(QString, text);
        ScopedScriptedDialogs dialogs;
        const qint64 group = addGroup(m_book, QStringLiteral("G"));
        // Removes by a plain equality on id, straight through the table, outside the run's own
        // code.
        const auto byId = [](qint64 id) {
            return QueryFn([id](PostgrestQuery q) { return q.eq(QStringLiteral("id"), QJsonValue(id)); });
        };
        // The group is always removed. In the "book" rows the book goes too; the run looks up the
        // book first, so the book is the one named.
        must(QCoro::waitFor(GroupTable().remove(byId(group))), "remove the group");
        if (removed == u"book")
            must(QCoro::waitFor(BookTable().remove(byId(m_book))), "remove the book");
        TzLanguage::instance().setLanguage(language);
        const qint64 a = freshCid();
        const auto result = run(request(items({a, a + 1}), group), m_page.get());
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(result.outcome, ImportRunOutcome::WriteFailed);
        QVERIFY(m_pushed.routes().isEmpty());
        // Only the gone-target text is shown, not the general refusal text.
        QCOMPARE(snackTexts(), QStringList{text});
        // The failure is shown in the theme's error colour.
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of(nullptr).error());
        QCOMPARE(contactsOf(m_book).size(), 0);
    }

    // Leaving the screen while a prompt is open: nothing further is written.
    void leavingDuringThePromptWritesNothing()
    {
        {
            ScopedScriptedDialogs setup;
            const qint64 a = freshCid();
            // The first run stores a while the page is alive, so it pushes the contact list once.
            QCOMPARE(run(request(items({a})), m_page.get()).added, 1);
            auto dialogs = std::make_unique<CallbackDialogs>();
            // Called at the first question: the page is deleted before the answer is given. The
            // "Yes" is then ignored, because the run checks the page after the wait.
            dialogs->onShow = [this](const TzDialogRequest &) {
                m_page.reset();
                return std::optional<bool>(true);
            };
            DialogService::install(std::move(dialogs));
            // In file a+1, a, a+2, the item a+1 is taken and a is asked about; the run ends there,
            // so a+1 and a+2 are never written.
            const auto result = run(request(items({a + 1, a, a + 2})), m_page.get());
            // Uninstalled so that the callback, which captures this test, is not used by later
            // tests.
            DialogService::install(nullptr);
            QCOMPARE(result.outcome, ImportRunOutcome::Left);
            QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});  // the first run's only
        }
        // Only the first run's contact exists.
        QCOMPARE(contactsOf(m_book).size(), 1);
    }

    void noBookDoesNothing()
    {
        ScopedScriptedDialogs dialogs;
        ImportRunRequest r = request(items({freshCid()}));
        // Without a book the run ends first of all: no item check, no question and no snack bar,
        // since tellImportEnd has no branch for NoBook.
        r.bookId.reset();
        QCOMPARE(run(r, m_page.get()).outcome, ImportRunOutcome::NoBook);
        QVERIFY(dialogs.service().asked().isEmpty());
        QVERIFY(TzSnackBarHost::instance().history().isEmpty());
    }

    void emptyFileReportsZero()
    {
        ScopedScriptedDialogs dialogs;
        // An empty file skips both the duplicate query and the write, yet counts as an import of 0
        // and still shows the count.
        const auto result = run(request(QJsonArray{}), m_page.get());
        QCOMPARE(result.outcome, ImportRunOutcome::Imported);
        QCOMPARE(result.added, 0);
        QCOMPARE(TzSnackBarHost::instance().history().last().text, QStringLiteral("Number of contacts added:0"));
    }
};

// Creates the application object and runs every private slot of the test class, as QTest does.
QTEST_MAIN(ContactImportRunTest)
#include "contact_import_run_test.moc"
