/*
 * Drives the group add and edit screens end to end against a local backend with Qt Test. Each test
 * signs up a fresh account, hands a book or group id through TzAppState, builds an AppHarness at
 * /contacts and pushes the screen's route; open() then waits until the page reports its reads
 * done. The test fills fields and presses Save through pressSave, which waits until the button
 * stops loading. It then checks the route, the snack bar history and the rows read back from the
 * group table. Tests that switch language set English back at their end, so later tests see
 * English texts.
 */
#include "account_page/page_app_bar.h"
#include "auth/supabase_auth/supabase_auth_manager.h"
#include "components/group_screens.h"
#include "contact_list_page/side_panel/side_panel_test_fixture.h"
#include "group_add_page/group_add_page_widget.h"
#include "group_edit_page/group_edit_page_widget.h"
#include "login_page/screen_test_support.h"
#include "signed_in_user.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"

#include <QAbstractButton>
#include <QTest>

using namespace screentest;

namespace {

// The group screens as they are; every other route a stand-in page, so that the
// contact list pushed after a save reads nothing.
void standInOtherPages()
{
    // Only the two group page classes are built for real; any other class name gives an empty
    // QWidget that carries that class name as its object name, so the page is still identifiable.
    setPageFactoryForTesting([](const QString &className) -> QWidget * {
        if (className == QLatin1String("GroupAddPageWidget"))
            return new GroupAddPageWidget();
        if (className == QLatin1String("GroupEditPageWidget"))
            return new GroupEditPageWidget();
        auto *page = new QWidget();
        page->setObjectName(className);
        return page;
    });
}

std::optional<GroupRow> groupById(qint64 id)
{
    // Blocks on the coroutine query; a failed query and a missing row both give nullopt.
    auto rows = QCoro::waitFor(GroupTable().queryRows([id](PostgrestQuery q) { return q.eq(QStringLiteral("id"), id); }));
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

QList<GroupRow> groupsOf(qint64 bookId)
{
    // A failed query returns an empty list, the same as a book without groups.
    auto rows = QCoro::waitFor(
        GroupTable().queryRows([bookId](PostgrestQuery q) { return q.eq(QStringLiteral("book_id"), bookId); }));
    return rows ? *rows : QList<GroupRow>{};
}

// last() needs a non-empty history, so each caller first compares snackTexts(), which returns from
// the test when it does not match.
const TzSnackBar &lastSnack() { return TzSnackBarHost::instance().history().last(); }

}  // namespace

class GroupPageTest : public QObject
{
    Q_OBJECT

private:
    // The account that init() signed up for the current test; saveOnlyIntoAnOfferedBook signs back
    // into it after making a second account.
    TestAccount m_account;

    // Returns nullptr when the page does not report isLoaded within 15 seconds, which the caller's
    // QVERIFY(page) turns into a failure; with waitForLoads false the page comes back at once,
    // before its reads have finished.
    template <typename Page>
    Page *open(AppHarness &h, const char *route, bool waitForLoads = true)
    {
        pushNamed(QString::fromLatin1(route));
        Page *page = h.page<Page>();
        if (page && waitForLoads && !QTest::qWaitFor([page] { return page->isLoaded(); }, 15000))
            return nullptr;
        return page;
    }

    static void pressSave(GroupPageWidget *page)
    {
        // Save runs asynchronously, so the helper polls for up to 15 seconds until the button
        // leaves its loading state before the test checks any result.
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([page] { return !page->saveButton()->isLoading(); }, 15000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole suite when the local backend cannot start or no database URL is set.
        if (!startTestBackend() || BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("local backend not configured (run scripts/test.sh)");
        standInOtherPages();
    }
    void cleanupTestCase()
    {
        // An empty factory restores normal page creation after the last test.
        setPageFactoryForTesting({});
        tearDown();
    }
    void init()
    {
        // Each test starts from reset app state and a newly signed-up account, so the books and
        // groups it sees are its own.
        resetAppState();
        m_account = signUpAndSignIn();
        QVERIFY(!m_account.uid.isEmpty());
    }
    void cleanup()
    {
        // Signs out only when a session is still present.
        if (loggedIn())
            signOutTestUser();
    }

    // The add screen opened for book B shows B once its list has come; Save
    // inserts the group there and says so over the contact list.
    void addIntoTheHandedBook_data()
    {
        // Each row gives a language and the success snack text expected in it.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("snack");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Group has been added");
        QTest::newRow("pl") << QStringLiteral("pl") << QStringLiteral("Grupa została dodana");
    }

    void addIntoTheHandedBook()
    {
        QFETCH(QString, lang);
        QFETCH(QString, snack);
        panel_test::addBook(QStringLiteral("first"));
        // The second book is the one handed over, so seeing it shown proves the screen used the
        // handed id and did not just take the first book.
        const qint64 book = panel_test::addBook(QStringLiteral("second"));
        TzAppState::instance().bookID = int(book);
        AppHarness h(QStringLiteral("/contacts"));
        TzLanguage::instance().setLanguage(lang);
        auto *page = open<GroupAddPageWidget>(h, "groupAddPage");
        QVERIFY(page);
        QCOMPARE(page->heading()->text(), lang == u"en" ? QStringLiteral("New group") : QStringLiteral("Nowa grupa"));
        QVERIFY(page->bookDropDown());
        // The spinner is hidden once the drop-down has replaced it.
        QVERIFY(!page->bookSpinner()->isVisible());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("second"));
        // On the add screen the name field takes focus after construction.
        QVERIFY(page->nameField()->lineEdit()->hasFocus());
        QVERIFY(page->activeSwitch()->isChecked());
        // The trailing space is deliberate: the stored name below must still have it.
        page->nameField()->setText(QStringLiteral("Servers "));
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("contactListPage"));
        QCOMPARE(snackTexts(), QStringList{snack});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().accent3());
        QCOMPARE(lastSnack().textColor, QColor(Qt::white));
        QCOMPARE(lastSnack().durationMs, 3000);
        const QList<GroupRow> groups = groupsOf(book);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().name(), QStringLiteral("Servers "));
        // An untouched description is stored as an empty string, not as null.
        QCOMPARE(groups.first().description(), std::optional<QString>(QString()));
        QCOMPARE(groups.first().active(), true);
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Save pressed before the book list has come waits for it, and writes only
    // into one of the offered own books: a handed book that is not among them
    // (none chosen yet, or a book of another account) asks for a book instead.
    void saveOnlyIntoAnOfferedBook_data()
    {
        QTest::addColumn<int>("handed");  // 0: none, 1: own book, 2: another account's book
        QTest::newRow("own book") << 1;
        QTest::newRow("no book handed") << 0;
        QTest::newRow("another account's book") << 2;
    }

    void saveOnlyIntoAnOfferedBook()
    {
        QFETCH(int, handed);
        // Keeps this test's account; a second account then creates the foreign book, and the first
        // account signs back in, so the second account's data is not needed.
        const TestAccount me = m_account;
        signUpAndSignIn();
        const qint64 foreign = panel_test::addBook(QStringLiteral("theirs"));
        QVERIFY(QCoro::waitFor(authManager().signInWithEmail(me.email, me.password)));
        const qint64 own = panel_test::addBook(QStringLiteral("own"));
        // Indexed by the handed column, where index 0 hands no book at all.
        const qint64 ids[] = {0, own, foreign};
        TzAppState::instance().bookID = int(ids[handed]);
        AppHarness h(QStringLiteral("/contacts"));
        // Loads are not awaited, so Save below is pressed before the book list has arrived, as the
        // next two checks confirm.
        auto *page = open<GroupAddPageWidget>(h, "groupAddPage", false);
        QVERIFY(page);
        QVERIFY(!page->isLoaded());
        QVERIFY(!page->bookDropDown());
        page->nameField()->setText(QStringLiteral("early"));
        pressSave(page);
        if (handed == 1) {
            QCOMPARE(h.route(), QStringLiteral("contactListPage"));
            QCOMPARE(groupsOf(own).size(), 1);
            return;
        }
        QCOMPARE(h.route(), QStringLiteral("groupAddPage"));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Choose the book of the group")});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().error());
        QVERIFY(groupsOf(own).isEmpty());
        // After the refusal the drop-down exists and shows its hint, because no offered book is
        // chosen.
        QVERIFY(page->bookDropDown()->showsHint());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("Choose assigned book"));
        QCOMPARE(page->bookDropDown()->options().searchHintText, QStringLiteral("Search"));
        // The foreign book is not offered; picking the own one saves there.
        page->bookDropDown()->openMenu();
        QCOMPARE(page->bookDropDown()->visibleLabels(), QStringList{QStringLiteral("own")});
        // Choosing the only visible entry writes its id into the model's drop-down value.
        page->bookDropDown()->chooseVisible(0);
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(own));
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("contactListPage"));
        QCOMPARE(groupsOf(own).size(), 1);
    }

    // A name the chosen book already has is refused with the error snack bar;
    // nothing is written and the form keeps its values.
    void nameTakenOnAdd()
    {
        const qint64 book = panel_test::addBook(QStringLiteral("full"));
        // The book already holds "Taken", so the expected count of one below means nothing more
        // was written.
        panel_test::addGroup(book, QStringLiteral("Taken"));
        TzAppState::instance().bookID = int(book);
        AppHarness h(QStringLiteral("/contacts"));
        auto *page = open<GroupAddPageWidget>(h, "groupAddPage");
        QVERIFY(page);
        page->nameField()->setText(QStringLiteral("Taken"));
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("groupAddPage"));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Group with this name already exists in this book")});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().error());
        QCOMPARE(page->nameField()->text(), QStringLiteral("Taken"));
        QCOMPARE(groupsOf(book).size(), 1);
    }

    void emptyNameIsRequired()
    {
        TzAppState::instance().bookID = int(panel_test::addBook(QStringLiteral("b")));
        AppHarness h(QStringLiteral("/contacts"));
        auto *page = open<GroupAddPageWidget>(h, "groupAddPage");
        QVERIFY(page);
        // An empty name fails validation before any write: only the field error shows, with no
        // snack bar and no navigation.
        pressSave(page);
        QCOMPARE(page->nameField()->errorText(), QStringLiteral("Field is required"));
        QCOMPARE(h.route(), QStringLiteral("groupAddPage"));
        QVERIFY(snackTexts().isEmpty());
    }

    // The edit screen fills in the stored group (heading cut to 15 characters),
    // and a move to another book goes through only for an empty group; a group
    // with contacts stays where it is, with a notice in the user's language.
    void editAndMove_data()
    {
        // The rows cover an empty group in English, and a group holding a contact in English and
        // in Polish, each with the notice expected in that language.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("withContact");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty group moves") << QStringLiteral("en") << false << QString();
        QTest::newRow("group with contacts stays, en")
            << QStringLiteral("en") << true
            << QStringLiteral("This group contains contacts, so it cannot be moved to another book. It stays in its book.");
        QTest::newRow("group with contacts stays, pl")
            << QStringLiteral("pl") << true
            << QStringLiteral("Ta grupa zawiera kontakty, więc nie można jej przenieść do innej książki. Pozostaje w "
                              "swojej książce.");
    }

    void editAndMove()
    {
        QFETCH(QString, lang);
        QFETCH(bool, withContact);
        QFETCH(QString, notice);
        const qint64 bookA = panel_test::addBook(QStringLiteral("A"));
        const qint64 bookB = panel_test::addBook(QStringLiteral("B"));
        // The group is inserted inactive and without a description, so the form must show the
        // switch off and an empty description field.
        const qint64 group = panel_test::insertRow<GroupTable>({{QStringLiteral("book_id"), bookA},
                                                                {QStringLiteral("name"), QStringLiteral("Sixteen chars ok")},
                                                                {QStringLiteral("active"), false}});
        if (withContact)
            panel_test::addContact(bookA, group);
        TzAppState::instance().groupID = int(group);
        AppHarness h(QStringLiteral("/contacts"));
        TzLanguage::instance().setLanguage(lang);
        auto *page = open<GroupEditPageWidget>(h, "groupEditPage");
        QVERIFY(page);
        // "Sixteen chars ok" has 16 characters, so the first 15 are kept and an ellipsis is added.
        QCOMPARE(page->heading()->text(), QStringLiteral("Sixteen chars o…"));
        QCOMPARE(page->nameField()->text(), QStringLiteral("Sixteen chars ok"));
        QCOMPARE(page->descriptionField()->text(), QString());
        // Unlike the add screen, the edit screen leaves focus off the name field.
        QVERIFY(!page->nameField()->lineEdit()->hasFocus());
        // Polled, because the cursor may move after this point; it is expected at the end of the
        // 16-character name.
        QTRY_COMPARE(page->nameField()->lineEdit()->cursorPosition(), 16);
        QVERIFY(!page->activeSwitch()->isChecked());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("A"));
        QVERIFY(!page->bookDropDown()->options().hintText.size());

        // Gives access, through asked() below, to the dialog requests made during Save.
        ScopedScriptedDialogs dialogs;
        // Sets book B through the value controller directly, without opening the menu.
        page->model()->bookDropDownValueController->setValue(bookB);
        page->descriptionField()->setText(QStringLiteral("moved"));
        pressSave(page);
        const auto stored = groupById(group);
        QVERIFY(stored);
        if (!withContact) {
            QCOMPARE(h.route(), QStringLiteral("contactListPage"));
            QCOMPARE(snackTexts(), QStringList{QStringLiteral("Group has been saved")});
            QCOMPARE(stored->bookId(), bookB);
            QCOMPARE(stored->description(), std::optional<QString>(QStringLiteral("moved")));
            QVERIFY(dialogs.service().asked().isEmpty());
        } else {
            QCOMPARE(h.route(), QStringLiteral("groupEditPage"));
            QVERIFY(snackTexts().isEmpty());
            QCOMPARE(stored->bookId(), bookA);
            // With contacts the whole save is refused, so the description change is not stored
            // either.
            QCOMPARE(stored->description(), std::nullopt);
            QCOMPARE(dialogs.service().asked().size(), 1);
            const TzDialogRequest &asked = dialogs.service().asked().first();
            QCOMPARE(asked.title, lang == u"en" ? QStringLiteral("Edit group") : QStringLiteral("Edycja grupy"));
            QCOMPARE(asked.message, notice);
            QCOMPARE(asked.buttons.size(), 1);
            QCOMPARE(asked.buttons.first().text, QStringLiteral("Ok"));
        }
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Opened with no group: the contact list comes back at once. Opened for a
    // group that is not there: an empty form headed "name", and a Save is a
    // refusal, never "saved".
    void editWithoutAGroup()
    {
        // Group id 0 means no group, and the screen sends the user straight back to the contact
        // list.
        TzAppState::instance().groupID = 0;
        AppHarness h(QStringLiteral("/contacts"));
        pushNamed(QStringLiteral("groupEditPage"));
        QTRY_COMPARE(h.route(), QStringLiteral("contactListPage"));
        QCOMPARE(h.router()->stackLocations(), (QStringList{QStringLiteral("/group/edit"), QStringLiteral("/contacts")}));

        const qint64 book = panel_test::addBook(QStringLiteral("kept"));
        // Adds one real group, then hands an id a million past it, which the test expects to match
        // no row.
        TzAppState::instance().groupID = int(panel_test::addGroup(book, QStringLiteral("gone")) + 1000000);
        auto *page = open<GroupEditPageWidget>(h, "groupEditPage");
        QVERIFY(page);
        // With no group read, the heading falls back to "name", the switch to on and the drop-down
        // to its hint.
        QCOMPARE(page->heading()->text(), QStringLiteral("name"));
        QCOMPARE(page->nameField()->text(), QString());
        QVERIFY(page->activeSwitch()->isChecked());
        QVERIFY(page->bookDropDown()->showsHint());
        page->nameField()->setText(QStringLiteral("anything"));
        page->model()->bookDropDownValueController->setValue(book);
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("groupEditPage"));
        QCOMPARE(snackTexts(),
                 QStringList{QStringLiteral("The group was not saved: it no longer exists or you cannot change it")});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().error());
        // Only the group added above remains: the refused save inserted nothing.
        QCOMPARE(groupsOf(book).size(), 1);
    }
};

QTEST_MAIN(GroupPageTest)
#include "group_page_test.moc"
