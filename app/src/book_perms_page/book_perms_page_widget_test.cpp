// The share-permissions screen as the user meets it, offscreen against the local
// backend: add mode and edit mode, and the screen opened without a book.

#include "app_state.h"
#include "backend_rows.h"
#include "book_perms_page/book_perms_page_widget.h"
#include "components/frame/edit_page_frame.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"

#include <QTest>

using namespace testsupport;

namespace {

std::unique_ptr<BookPermsPageWidget> openPage(qint64 bookId, const QString &shareUserId)
{
    TzAppState::instance().bookID = bookId;
    TzAppState::instance().shareUserID = shareUserId;
    auto page = std::make_unique<BookPermsPageWidget>();
    SignalWaiter loaded(page.get(), &FormPage::loaded);
    if (!loaded.wait())
        qFatal("the permissions screen did not open");
    return page;
}

QString storedRights(qint64 bookId)
{
    return sqlValue(QStringLiteral("select string_agg(format('%s %s %s', contact_add, contact_edit, contact_remove), ',') "
                                   "from public.book_share where book_id = %1")
                        .arg(bookId));
}

}  // namespace

class BookPermsPageWidgetTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;
    Account m_owner;
    Account m_reader;
    qint64 m_book = 0;

private Q_SLOTS:
    void initTestCase() { startBookTests(); }

    void init()
    {
        freshBookCase(m_pushed);
        if (!backendAvailable())
            return;
        m_reader = signUp();
        m_owner = signUp();
        m_book = addBook(QStringLiteral("team"), QJsonObject{{QStringLiteral("shared"), true}});
    }

    void cleanup() { TzAppState::instance().shareUserID.clear(); }

    // Add mode: the address typed in other capitals, the rights chosen; the
    // edit-book screen opens with "User assigned".
    void addMode()
    {
        REQUIRE_BACKEND_SQL();
        const auto page = openPage(m_book, QString());
        QCOMPARE(page->frame()->title(), QStringLiteral("Permissions"));
        QCOMPARE(page->frame()->headingText(), QStringLiteral("Permissions"));
        QVERIFY(!page->emailField()->isReadOnly());
        QVERIFY(!page->emailField()->lineEdit()->hasFocus());
        QCOMPARE(page->emailField()->label(), QStringLiteral("User e-mail address"));
        page->emailField()->setText(m_reader.email.toUpper());
        page->editSwitch()->click();
        QVERIFY(pressSave(page.get()));
        QCOMPARE(page->lastSaveEnd(), std::optional<PermsSaveEnd>(PermsSaveEnd::Saved));
        QCOMPARE(storedRights(m_book), QStringLiteral("f t f"));
        QCOMPARE(m_pushed.returns(), QStringList{QStringLiteral("bookEditPage")});
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("User assigned")});
    }

    // An invalid address is refused under the field; nothing is looked up.
    void invalidAddress()
    {
        REQUIRE_BACKEND_SQL();
        ScopedScriptedDialogs dialogs;
        const auto page = openPage(m_book, QString());
        page->emailField()->setText(QStringLiteral("anna@localhost"));
        QVERIFY(pressSave(page.get()));
        QCOMPARE(page->emailField()->errorText(), QStringLiteral("Invalid e-mail address"));
        QVERIFY(!page->lastSaveEnd());
        QVERIFY(dialogs.service().asked().isEmpty());
        QCOMPARE(storedRights(m_book), QString());
    }

    // The three rights keep their captions whole: side by side where they fit,
    // one under another in a narrow window, in either language.
    void rightsCaptionsAreWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("Polish, 360 px") << QStringLiteral("pl") << 360 << false;
        QTest::newRow("Polish, 520 px") << QStringLiteral("pl") << 520 << true;
        QTest::newRow("English, 360 px") << QStringLiteral("en") << 360 << false;
        QTest::newRow("English, 1000 px") << QStringLiteral("en") << 1000 << true;
    }

    void rightsCaptionsAreWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        REQUIRE_BACKEND_SQL();
        TzLanguage::instance().setLanguage(language);
        const auto page = openPage(m_book, QString());
        page->resize(width, 760);
        page->show();
        const QList<TzSwitch *> rights{page->addSwitch(), page->editSwitch(), page->removeSwitch()};
        const auto whole = [&rights] {
            for (TzSwitch *s : rights)
                if (s->width() < s->sizeHint().width())
                    return false;
            return true;
        };
        const auto oneRow = [&rights] { return rights[0]->y() == rights[1]->y() && rights[1]->y() == rights[2]->y(); };
        // Waits for the layout to settle (the row arranges itself when it is resized).
        const bool settled = waitUntil([&] { return whole() && oneRow() == sideBySide; }, 5000);
        const bool wasWhole = whole();
        const bool wasOneRow = oneRow();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QVERIFY2(wasWhole, "a right's caption is cut");
        QCOMPARE(wasOneRow, sideBySide);
        QVERIFY(settled);
    }

    // Edit mode: the address fixed, the switches at the stored rights; Save
    // writes the rights as they are then.
    void editMode()
    {
        REQUIRE_BACKEND_SQL();
        shareWith(m_book, m_reader.uid, QJsonObject{{QStringLiteral("contact_add"), true}});
        const auto page = openPage(m_book, m_reader.uid);
        QCOMPARE(page->emailField()->text(), m_reader.email);
        QVERIFY(page->emailField()->isReadOnly());
        QVERIFY(page->addSwitch()->isChecked());
        QVERIFY(!page->editSwitch()->isChecked());
        QVERIFY(!page->removeSwitch()->isChecked());
        page->removeSwitch()->click();
        QVERIFY(pressSave(page.get()));
        QCOMPARE(page->lastSaveEnd(), std::optional<PermsSaveEnd>(PermsSaveEnd::Saved));
        QCOMPARE(storedRights(m_book), QStringLiteral("t f t"));
        QCOMPARE(m_pushed.returns(), QStringList{QStringLiteral("bookEditPage")});
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Saved user")});
        QVERIFY(TzAppState::instance().bookEditOpensOnSharing);
        TzAppState::instance().bookEditOpensOnSharing = false;
    }

    // Edit mode: a right switched before the share is read keeps the user's
    // value, the others take the stored rights, and a Save pressed meanwhile
    // writes what the switches then show.
    void rightSwitchedBeforeTheShareIsRead()
    {
        REQUIRE_BACKEND_SQL();
        shareWith(m_book, m_reader.uid, QJsonObject{{QStringLiteral("contact_add"), true}});
        TzAppState::instance().bookID = m_book;
        TzAppState::instance().shareUserID = m_reader.uid;
        BookPermsPageWidget page;
        QVERIFY(!page.isLoaded());
        page.removeSwitch()->click();
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<PermsSaveEnd>(PermsSaveEnd::Saved));
        QVERIFY(page.addSwitch()->isChecked());
        QVERIFY(!page.editSwitch()->isChecked());
        QVERIFY(page.removeSwitch()->isChecked());
        QCOMPARE(storedRights(m_book), QStringLiteral("t f t"));
        TzAppState::instance().bookEditOpensOnSharing = false;
    }

    // Without a book, in either mode, the contact list opens.
    void withoutABook_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("add mode") << false;
        QTest::newRow("edit mode") << true;
    }

    void withoutABook()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, edit);
        const auto page = openPage(0, edit ? m_reader.uid : QString());
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
    }
};

QTEST_MAIN(BookPermsPageWidgetTest)
#include "book_perms_page_widget_test.moc"
