// The Sharing tab's list and buttons against the local backend: the named shares
// with their addresses, the removal confirmed and cancelled, and the hand-over to
// the permissions screen.

#include "app_state.h"
#include "book_edit_page/book_sharing.h"
#include "backend_rows.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"


#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(book_sharing::RemoveEnd)

namespace {

// The screen the removals run for, open for the whole test.
PageGuard openScreen()
{
    static QObject screen;
    return PageGuard(&screen);
}

QStringList sharedUserIds(qint64 bookId)
{
    QStringList ids;
    for (const BookShareRow &r : rowsWhere<BookShareTable>(QStringLiteral("book_id"), bookId))
        ids << r.data().value(QStringLiteral("user_id")).toString();
    ids.sort();
    return ids;
}

// The removal as the Sharing tab runs it: the flow, then its end told.
book_sharing::RemoveEnd removeAndTell(PageGuard page, qint64 bookId, QString userId)
{
    const book_sharing::ShareRemoval ended =
        QCoro::waitFor(book_sharing::removeShare(std::move(page), bookId, std::move(userId)));
    book_sharing::tellRemoval(ended);
    return ended.end;
}

}  // namespace

class BookSharingTest : public QObject
{
    Q_OBJECT

    Account m_owner;
    ScreenPushes m_pushed;  // the routes the flows pushed
    Account m_first;
    Account m_second;
    qint64 m_book = 0;

private Q_SLOTS:
    void initTestCase()
    {
        if (!startBookTests())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
    }

    void init()
    {
        m_first = signUp(uniqueDomain());
        m_second = signUp(uniqueDomain());
        m_owner = signUp(uniqueDomain());
        m_book = addBook(QStringLiteral("shared ") + randomToken(), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(m_book, m_first.uid);
        shareWith(m_book, m_second.uid);
        freshBookCase(m_pushed);
    }


    void shownEmail_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << std::optional<QString>() << QStringLiteral("email");
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringLiteral("email");
        QTest::newRow("26 characters") << std::optional<QString>(QStringLiteral("abcdefghij@klmnopqrst.uvwx"))
                                       << QStringLiteral("abcdefghij@klmnopqrst.uvwx");
        QTest::newRow("27 characters") << std::optional<QString>(QStringLiteral("abcdefghij@klmnopqrst.uvwxy"))
                                       << QStringLiteral("abcdefghij@klmnopqrst.uvwx…");
    }

    void shownEmail()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, shown);
        QCOMPARE(book_sharing::shownEmail(email), shown);
    }

    // The owner sees every named account of the book with its address.
    void listsShares()
    {
        const auto load = QCoro::waitFor(book_sharing::loadShares(PageGuard(this), m_book));
        QCOMPARE(load.end, book_sharing::SharesLoadEnd::Loaded);
        const auto rows = std::optional(load.rows);
        QStringList emails;
        for (const BookShareListViewRow &r : *rows)
            emails << r.email().value_or(QString());
        emails.sort();
        QStringList expected{m_first.email, m_second.email};
        expected.sort();
        QCOMPARE(emails, expected);
    }

    // Only "Usuń" removes, and then only that account's row of this book.
    void removal_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<book_sharing::RemoveEnd>("end");
        QTest::newRow("Usuń") << std::optional<bool>(true) << book_sharing::RemoveEnd::Removed;
        QTest::newRow("Anuluj") << std::optional<bool>(false) << book_sharing::RemoveEnd::Cancelled;
        QTest::newRow("a click outside") << std::optional<bool>() << book_sharing::RemoveEnd::Cancelled;
    }

    void removal()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(book_sharing::RemoveEnd, end);
        // The first account also has a share of another book, which must stay.
        const qint64 other = addBook(QStringLiteral("other ") + randomToken(), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(other, m_first.uid);

        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(answer);
        QCOMPARE(removeAndTell(openScreen(), m_book, m_first.uid), end);
        const auto &asked = dialogs.service().asked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, QStringLiteral("Removing access"));
        QCOMPARE(asked.first().message, QStringLiteral("Are you sure to remove access for this user?"));
        QCOMPARE(asked.first().buttons.size(), 2);
        QCOMPARE(asked.first().buttons[0].text, QStringLiteral("Anuluj"));
        QCOMPARE(asked.first().buttons[1].text, QStringLiteral("Usuń"));

        QStringList remaining{m_first.uid, m_second.uid};
        if (end == book_sharing::RemoveEnd::Removed)
            remaining = {m_second.uid};
        remaining.sort();
        QCOMPARE(sharedUserIds(m_book), remaining);
        QCOMPARE(sharedUserIds(other), QStringList{m_first.uid});
        const bool removed = end == book_sharing::RemoveEnd::Removed;
        // The screen stays where it is: nothing is pushed.
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(m_pushed.returns().isEmpty());
        QCOMPARE(lastSnackText(), removed ? QStringLiteral("Access has been removed") : QString());
    }

    // The screen closed while the removal waits for the backend: the access is
    // removed and the flow ends as removed, for its end to be told over the
    // window; the flow itself pushes and shows nothing.
    void closedDuringTheRemoval()
    {
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        auto screen = std::make_unique<QObject>();
        QCoro::Task<book_sharing::ShareRemoval> removing =
            book_sharing::removeShare(PageGuard(screen.get()), m_book, m_first.uid);
        QVERIFY(!removing.isReady());
        screen.reset();
        QVERIFY(waitUntil([&] { return removing.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(removing)).end, book_sharing::RemoveEnd::Removed);
        QCOMPARE(sharedUserIds(m_book), QStringList{m_second.uid});
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(lastSnackText(), QString());
    }

    // A share already gone is no removal.
    void removalOfAGoneShare()
    {
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        dialogs.service().answer(true);
        QCOMPARE(removeAndTell(openScreen(), m_book, m_first.uid), book_sharing::RemoveEnd::Removed);
        QCOMPARE(removeAndTell(openScreen(), m_book, m_first.uid), book_sharing::RemoveEnd::Failed);
        QCOMPARE(lastSnackText(), QStringLiteral("Nothing was changed: the item is gone or you may not change it."));
    }

    // The edit icon hands the share over; Add asks for a new account, also after
    // an edit.
    void handOver()
    {
        const auto load = QCoro::waitFor(book_sharing::loadShares(PageGuard(this), m_book));
        const auto rows = std::optional(load.rows);
        QVERIFY(load.end == book_sharing::SharesLoadEnd::Loaded && !rows->isEmpty());
        TzAppState &state = TzAppState::instance();
        state.bookID = 0;
        book_sharing::openShare(rows->first());
        QCOMPARE(state.shareUserID, rows->first().userId().value_or(QString()));
        QCOMPARE(state.bookID, m_book);
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("bookPermsPage")});
        book_sharing::openNewShare();
        QCOMPARE(state.shareUserID, QString());
        QCOMPARE(state.bookID, m_book);
    }
};

QTEST_MAIN(BookSharingTest)
#include "book_sharing_test.moc"
