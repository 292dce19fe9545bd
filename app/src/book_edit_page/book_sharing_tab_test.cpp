// The edit-book screen's Sharing tab as the user meets it, offscreen against the
// local backend with accounts of domains of their own.

#include "app_state.h"
#include "backend_rows.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing.h"
#include "book_edit_page/book_sharing_tab.h"
#include "components/frame/edit_page_frame.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace testsupport;

namespace {

// A page for the book, once it has read the book and its shares.
std::unique_ptr<BookEditPageWidget> openPage(qint64 bookId)
{
    // Set before the widget is built, so the new page opens this book.
    TzAppState::instance().bookID = bookId;
    auto page = std::make_unique<BookEditPageWidget>();
    // Both waiters are attached before any event loop runs, so neither signal can fire unseen. The
    // form and the sharing tab load separately, and each must finish.
    SignalWaiter loaded(page.get(), &FormPage::loaded);
    SignalWaiter shares(page->sharingTab(), &BookSharingTab::sharesLoaded);
    // The whole run is aborted, because no case can go on without a loaded page.
    if (!loaded.wait() || !shares.wait())
        qFatal("the edit-book screen did not read book %lld", bookId);
    return page;
}

// Returns the label text of each share line, in list order.
QStringList lineEmails(BookSharingTab *tab)
{
    QStringList out;
    for (QWidget *line : tab->lines())
        out << line->findChild<QLabel *>(QStringLiteral("shareEmail"))->text();
    return out;
}

// Looks up a button by object name inside one share line. The index must be within lines().
TessaroIconButton *lineButton(BookSharingTab *tab, int line, const char *name)
{
    return tab->lines().at(line)->findChild<TessaroIconButton *>(QString::fromLatin1(name));
}

}  // namespace

class BookSharingTabTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;
    Account m_owner;
    Account m_reader;
    qint64 m_book = 0;

private Q_SLOTS:
    void initTestCase() { startBookTests(); }

    // The pushed routes are reset before the backend check, so even skipped cases start clean.
    void init()
    {
        freshBookCase(m_pushed);
        if (!backendAvailable())
            return;
        m_reader = signUp();
        // The owner signs up last so that it is the signed-in account when addBook and shareWith
        // run.
        m_owner = signUp();
        // Only the edit right is on, which shows() checks switch by switch.
        m_book = addBook(QStringLiteral("team"), QJsonObject{{QStringLiteral("shared"), true},
                                                            {QStringLiteral("share_user_domain"), QStringLiteral("Team.Example")},
                                                            {QStringLiteral("share_contact_edit"), true}});
        // One named share, so the tab starts with exactly one line.
        shareWith(m_book, m_reader.uid);
    }


    // The domain, its rights and the named accounts as stored; the tab's content
    // follows the Shared switch.
    void shows()
    {
        REQUIRE_BACKEND();
        const auto page = openPage(m_book);
        BookSharingTab *tab = page->sharingTab();
        QCOMPARE(tab->domainField()->text(), QStringLiteral("Team.Example"));
        QVERIFY(!tab->addSwitch()->isChecked());
        QVERIFY(tab->editSwitch()->isChecked());
        QVERIFY(!tab->removeSwitch()->isChecked());
        QVERIFY(tab->spinner()->isHidden());
        QCOMPARE(lineEmails(tab), QStringList{book_sharing::shownEmail(m_reader.email)});
        QVERIFY(m_reader.email.size() > 26);
        QCOMPARE(tab->addButton()->text(), QStringLiteral("Add"));
        QVERIFY(!tab->isHidden());
        // Turning the Shared switch off hides the whole tab, and a second click brings it back.
        page->sharedSwitch()->click();
        QVERIFY(tab->isHidden());
        page->sharedSwitch()->click();
        QVERIFY(!tab->isHidden());
    }

    // The domain and its rights are saved by Save, as typed.
    void domainSavedBySave()
    {
        REQUIRE_BACKEND_SQL();
        const auto page = openPage(m_book);
        BookSharingTab *tab = page->sharingTab();
        // The leading blank is kept on purpose. The stored "[ other.example]" proves the domain is
        // saved untrimmed.
        tab->domainField()->setText(QStringLiteral(" other.example"));
        // Each click toggles a switch: add goes from off to on and edit from on to off, giving "t
        // f f".
        tab->addSwitch()->click();
        tab->editSwitch()->click();
        SignalWaiter saved(page.get(), &BookEditPageWidget::saveEnded);
        page->frame()->mainButton()->click();
        QVERIFY(saved.wait());
        QCOMPARE(page->lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        // The brackets in the format make any blanks around the domain visible.
        QCOMPARE(sqlValue(QStringLiteral("select format('[%s] %s %s %s', share_user_domain, share_contact_add, "
                                         "share_contact_edit, share_contact_remove) from public.book where id = %1")
                              .arg(m_book)),
                 QStringLiteral("[ other.example] t f f"));
    }

    // The pencil hands the share to the permissions screen; Add asks for a new
    // account of the same book.
    void editAndAdd()
    {
        REQUIRE_BACKEND();
        const auto page = openPage(m_book);
        BookSharingTab *tab = page->sharingTab();
        lineButton(tab, 0, "editShareButton")->click();
        // The push happens asynchronously, so the test waits for it.
        QVERIFY(waitUntil([&] { return m_pushed.routes().size() == 1; }));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("bookPermsPage")});
        QCOMPARE(TzAppState::instance().shareUserID, m_reader.uid);
        QCOMPARE(TzAppState::instance().bookID, m_book);
        tab->addButton()->click();
        QVERIFY(waitUntil([&] { return m_pushed.routes().size() == 2; }));
        // Add clears shareUserID, which makes loadPermissions end in AddMode.
        QCOMPARE(TzAppState::instance().shareUserID, QString());
        QCOMPARE(TzAppState::instance().bookID, m_book);
    }

    // The bin asks; "Usuń" removes that account's access and the screen stays,
    // with what was typed, its list read again; "Anuluj" keeps it.
    void removal_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Usuń") << true;
        QTest::newRow("Anuluj") << false;
    }

    void removal()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(bool, confirm);
        const auto page = openPage(m_book);
        // Index 1 is the Sharing tab. The end of the case checks that the page stays on it.
        page->tabs()->setCurrentIndex(1);
        // This unsaved text proves that reading the share list again does not reload the form.
        page->descriptionField()->setText(QStringLiteral("typed, not saved"));
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(confirm);
        // Attached before the click, so the reread after removal is not missed.
        SignalWaiter reread(page->sharingTab(), &BookSharingTab::sharesLoaded);
        // A QPointer is used because rebuilding the list may delete the button. The wait ends
        // either then or when the button stops loading.
        QPointer<TessaroIconButton> bin = lineButton(page->sharingTab(), 0, "removeShareButton");
        bin->click();
        QVERIFY(waitUntil([&] { return !bin || !bin->isLoading(); }));
        QCOMPARE(dialogs.service().asked().size(), 1);
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.book_share where book_id = %1").arg(m_book)),
                 confirm ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), confirm ? QStringList{QStringLiteral("Access has been removed")} : QStringList());
        // Only a confirmed removal reads the list again.
        if (confirm)
            QVERIFY(reread.wait());
        QCOMPARE(page->sharingTab()->lines().size(), confirm ? 0 : 1);
        QCOMPARE(page->tabs()->currentIndex(), 1);
        QCOMPARE(page->descriptionField()->text(), QStringLiteral("typed, not saved"));
    }

    // Without named accounts: the heading, the Add button, an empty list.
    void noShares()
    {
        REQUIRE_BACKEND();
        // A shared book with no named accounts.
        const qint64 alone = addBook(QStringLiteral("alone"), QJsonObject{{QStringLiteral("shared"), true}});
        const auto page = openPage(alone);
        QVERIFY(page->sharingTab()->lines().isEmpty());
        QVERIFY(page->sharingTab()->spinner()->isHidden());
        QVERIFY(!page->sharingTab()->addButton()->isHidden());
    }
};

QTEST_MAIN(BookSharingTabTest)
#include "book_sharing_tab_test.moc"
