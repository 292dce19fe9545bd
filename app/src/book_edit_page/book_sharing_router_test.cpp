// The way back to the book in the running application's router, which keeps one
// page per route: after a permissions save or a removal the edit-book screen
// pushed again replaces the one below and opens on its Sharing tab.

#include "app_harness.h"
#include "backend_rows.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing_tab.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "components/edit_page_frame.h"
#include "test_support.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QPointer>
#include <QTest>

using namespace testsupport;

namespace {

TessaroIconButton *firstLineButton(BookEditPageWidget *page, const char *name)
{
    const QList<QWidget *> lines = page->sharingTab()->lines();
    return lines.isEmpty() ? nullptr : lines.first()->findChild<TessaroIconButton *>(QString::fromLatin1(name));
}

}  // namespace

class BookSharingRouterTest : public QObject
{
    Q_OBJECT

    Account m_reader;
    qint64 m_book = 0;

private Q_SLOTS:
    void initTestCase() { startBackend(); }
    void cleanupTestCase() { tearDown(); }

    void init()
    {
        resetAppState();
        clearSnackBars();
        if (!backendAvailable())
            return;
        m_reader = signUp();
        signUp();
        m_book = addBook(QStringLiteral("team"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(m_book, m_reader.uid);
        TzAppState::instance().bookID = m_book;
    }

    void permissionsSaveReturnsToSharing()
    {
        REQUIRE_BACKEND_SQL();
        AppHarness h(QStringLiteral("/book/edit"));
        QPointer<BookEditPageWidget> first = h.page<BookEditPageWidget>();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->sharingTab()->sharesShown(), 15000);
        first->tabs()->setCurrentIndex(1);
        firstLineButton(first, "editShareButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookPermsPage"), 15000);
        auto *perms = h.page<BookPermsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(perms->isLoaded(), 15000);
        QCOMPARE(perms->emailField()->text(), m_reader.email);
        perms->editSwitch()->click();
        perms->frame()->mainButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookEditPage"), 15000);
        auto *again = h.page<BookEditPageWidget>();
        QVERIFY(again && again != first);
        QCOMPARE(again->tabs()->currentIndex(), 1);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(h.router()->stackLocations().count(QStringLiteral("/book/edit")), 1);
        QCOMPARE(snackTexts().last(), QStringLiteral("Saved user"));
        QCOMPARE(sqlValue(QStringLiteral("select contact_edit from public.book_share where book_id = %1").arg(m_book)),
                 QStringLiteral("t"));
    }

    void removalReturnsToSharing()
    {
        REQUIRE_BACKEND_SQL();
        AppHarness h(QStringLiteral("/book/edit"));
        QPointer<BookEditPageWidget> first = h.page<BookEditPageWidget>();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->sharingTab()->sharesShown(), 15000);
        first->tabs()->setCurrentIndex(1);
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        firstLineButton(first, "removeShareButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 15000);
        auto *again = h.page<BookEditPageWidget>();
        QVERIFY(again);
        QCOMPARE(h.route(), QStringLiteral("bookEditPage"));
        QCOMPARE(again->tabs()->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(again->sharingTab()->sharesShown(), 15000);
        QVERIFY(again->sharingTab()->lines().isEmpty());
        QCOMPARE(snackTexts().last(), QStringLiteral("Access has been removed"));
    }
};

QTEST_MAIN(BookSharingRouterTest)
#include "book_sharing_router_test.moc"
