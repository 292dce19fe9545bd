// The way back to the book in the running application's router: after a
// permissions save the edit-book screen left below comes back as it was; a
// removal keeps the screen; every other push still brings a fresh page.

#include "app_harness.h"
#include "backend_rows.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing_tab.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "book_screen_tests.h"
#include "components/frame/edit_page_frame.h"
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

    // A share added or changed on the permissions screen: back on the very screen
    // left below, on its tab, with everything typed there and not saved (Shared
    // switched on, a password, a description), its list read again; a Save then
    // keeps the new share.
    void permissionsSaveReturnsToTheScreenLeftBelow_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("an account added") << false;
        QTest::newRow("an account's rights changed") << true;
    }

    void permissionsSaveReturnsToTheScreenLeftBelow()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(bool, edit);
        const qint64 book = edit ? m_book : addBook(QStringLiteral("private"));
        TzAppState::instance().bookID = book;
        AppHarness h(QStringLiteral("/contacts"));
        pushNamed(QStringLiteral("bookEditPage"));
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookEditPage"), 15000);
        QPointer<BookEditPageWidget> first = h.page<BookEditPageWidget>();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->loadState() == BookEditPageWidget::LoadState::Loaded, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(first->sharingTab()->sharesShown(), 15000);
        if (!first->sharedSwitch()->isChecked())
            first->sharedSwitch()->click();
        first->descriptionField()->setText(QStringLiteral("typed, not saved"));
        first->passwordField()->setText(QStringLiteral("secret"));
        first->tabs()->setCurrentIndex(1);
        if (edit)
            firstLineButton(first, "editShareButton")->click();
        else
            first->sharingTab()->addButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookPermsPage"), 15000);
        auto *perms = h.page<BookPermsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(perms->isLoaded(), 15000);
        if (edit) {
            QCOMPARE(perms->emailField()->text(), m_reader.email);
        } else {
            perms->emailField()->setText(m_reader.email);
        }
        perms->editSwitch()->click();
        SignalWaiter reread(first->sharingTab(), &BookSharingTab::sharesLoaded);
        perms->frame()->mainButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookEditPage"), 15000);
        QCOMPARE(h.page<BookEditPageWidget>(), first.data());
        QCOMPARE(h.router()->stackLocations(), (QStringList{QStringLiteral("/contacts"), QStringLiteral("/book/edit")}));
        QCOMPARE(first->tabs()->currentIndex(), 1);
        QVERIFY(first->sharedSwitch()->isChecked());
        QCOMPARE(first->descriptionField()->text(), QStringLiteral("typed, not saved"));
        QCOMPARE(first->passwordField()->text(), QStringLiteral("secret"));
        QVERIFY(reread.wait());
        QCOMPARE(first->sharingTab()->lines().size(), 1);
        QCOMPARE(snackTexts().last(), edit ? QStringLiteral("Saved user") : QStringLiteral("User assigned"));
        QCOMPARE(sqlValue(QStringLiteral("select contact_edit from public.book_share where book_id = %1").arg(book)),
                 QStringLiteral("t"));
        // The next edit-book screen opened from the list starts afresh, on Details.
        QVERIFY(!TzAppState::instance().bookEditOpensOnSharing);

        SignalWaiter saved(first.data(), &BookEditPageWidget::saveEnded);
        first->frame()->mainButton()->click();
        QVERIFY(saved.wait());
        QCOMPARE(first->lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        QCOMPARE(sqlValue(QStringLiteral("select shared::text || ' ' || description || ' ' || "
                                         "(select count(*) from public.book_share s where s.book_id = b.id) "
                                         "from public.book b where id = %1").arg(book)),
                 QStringLiteral("true typed, not saved 1"));
        QVERIFY(verifyBookPassword(book, QStringLiteral("secret")));
    }

    // A removal keeps the screen as it is and reads its list again.
    void removalKeepsTheScreen()
    {
        REQUIRE_BACKEND_SQL();
        AppHarness h(QStringLiteral("/book/edit"));
        QPointer<BookEditPageWidget> first = h.page<BookEditPageWidget>();
        QVERIFY(first);
        // Typed once the book has been read (a read answering later fills the fields).
        QTRY_VERIFY_WITH_TIMEOUT(first->loadState() == BookEditPageWidget::LoadState::Loaded, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(first->sharingTab()->sharesShown(), 15000);
        first->descriptionField()->setText(QStringLiteral("typed, not saved"));
        first->tabs()->setCurrentIndex(1);
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        SignalWaiter reread(first->sharingTab(), &BookSharingTab::sharesLoaded);
        firstLineButton(first, "removeShareButton")->click();
        QVERIFY(reread.wait());
        QCOMPARE(h.page<BookEditPageWidget>(), first.data());
        QCOMPARE(h.router()->stackDepth(), 1);
        QCOMPARE(first->tabs()->currentIndex(), 1);
        QVERIFY(first->sharingTab()->lines().isEmpty());
        QCOMPARE(first->descriptionField()->text(), QStringLiteral("typed, not saved"));
        QCOMPARE(snackTexts().last(), QStringLiteral("Access has been removed"));
    }

    // Opened on its own, the permissions screen has no edit-book screen to return
    // to: a new one opens, on its Sharing tab.
    void permissionsAloneOpenANewScreen()
    {
        REQUIRE_BACKEND_SQL();
        TzAppState::instance().shareUserID = m_reader.uid;
        AppHarness h(QStringLiteral("/book/perms"));
        auto *perms = h.page<BookPermsPageWidget>();
        QVERIFY(perms);
        QTRY_VERIFY_WITH_TIMEOUT(perms->isLoaded(), 15000);
        perms->frame()->mainButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.route(), QStringLiteral("bookEditPage"), 15000);
        QCOMPARE(h.page<BookEditPageWidget>()->tabs()->currentIndex(), 1);
        QVERIFY(!TzAppState::instance().bookEditOpensOnSharing);
        TzAppState::instance().shareUserID.clear();
    }
};

QTEST_MAIN(BookSharingRouterTest)
#include "book_sharing_router_test.moc"
