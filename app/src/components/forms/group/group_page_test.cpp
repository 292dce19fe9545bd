/*
 * Drives the add and edit group screens end to end against a running backend, with the Qt Test
 * framework. Each test starts with a fresh signed-up account and no handed book or group, builds
 * books, groups and contacts through helpers, shows a screen, acts on its widgets, and then checks
 * the routes pushed, the snack bars and dialogs shown, and the rows stored. Data-driven tests run
 * the same steps per language or per id size, and one test holds backend requests to order user
 * actions before a read answers.
 */
#include "app_state.h"
#include "backend_rows.h"
#include "components/frame/edit_page_frame.h"
#include "group_add_page/group_add_page_widget.h"
#include "group_edit_page/group_edit_page_widget.h"
#include "held_requests.h"
#include "screen_driving.h"
#include "screen_pushes.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_spinner.h"
#include "tessaro/widgets/tz_switch.h"

#include <QLabel>
#include <QTest>
#include <QUrl>

using namespace testsupport;

namespace {

// The stored groups whose book_id column equals the given book, read straight from the table.
QList<GroupRow> groupsOf(qint64 bookId) { return rowsWhere<GroupTable>(QStringLiteral("book_id"), bookId); }

}  // namespace

class GroupPageTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;  // the routes the screens pushed

private:
    // The account signed up in init; tests that sign up a second account sign back in as this one.
    Account m_me;

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        REQUIRE_BACKEND();
    }
    void init()
    {
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        // Book and group ids of 0 mean none handed, so no test inherits the previous one's screen
        // target.
        TzAppState::instance().bookID = 0;
        TzAppState::instance().groupID = 0;
        // A fresh account per test keeps the own-book list down to the books that test adds.
        m_me = signUp();
        m_pushed.clear();
        clearSnackBars();
    }

    // The add screen opened for book B shows B once its list has come; Save
    // inserts the group there as typed and says so over the contact list.
    void addIntoTheHandedBook_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("texts");  // title, heading, label, snack bar
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList{QStringLiteral("Add group"), QStringLiteral("New group"),
                                           QStringLiteral("Choose address book"), QStringLiteral("Group has been added")};
        QTest::newRow("pl") << QStringLiteral("pl")
                            << QStringList{QStringLiteral("Dodaj grupę"), QStringLiteral("Nowa grupa"),
                                           QStringLiteral("Wybierz książkę"), QStringLiteral("Grupa została dodana")};
    }

    void addIntoTheHandedBook()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, texts);
        TzLanguage::instance().setLanguage(lang);
        // A first book is added so that the drop-down showing "second" proves it follows the
        // handed id, not the list order.
        addBook(QStringLiteral("first"));
        const qint64 book = addBook(QStringLiteral("second"));
        TzAppState::instance().bookID = book;
        auto page = showScreen<GroupAddPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->title(), texts[0]);
        QCOMPARE(page->headingText(), texts[1]);
        QCOMPARE(page->bookLabel()->text(), texts[2]);
        QVERIFY(page->bookDropDown());
        QVERIFY(!page->bookSpinner()->isVisible());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("second"));
        QVERIFY(waitUntil([&] { return page->nameField()->lineEdit()->hasFocus(); }));
        QVERIFY(page->activeSwitch()->isChecked());
        // The trailing space stays in the stored name, since the draft is taken untrimmed.
        page->nameField()->setText(QStringLiteral("Servers "));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts(), QStringList{texts[3]});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().accent3());
        QCOMPARE(lastSnackBar()->textColor, QColor(Qt::white));
        QCOMPARE(lastSnackBar()->durationMs, 3000);
        const QList<GroupRow> groups = groupsOf(book);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().name(), QStringLiteral("Servers "));
        // An untouched description is stored as an empty string, not as null.
        QCOMPARE(groups.first().description(), std::optional<QString>(QString()));
        QCOMPARE(groups.first().active(), true);
    }

    // Save pressed before the book list has come waits for it, and writes only
    // into one of the offered own books: a handed book that is not among them
    // (none chosen yet, or a book of another account) asks for a book instead.
    void saveOnlyIntoAnOfferedBook_data()
    {
        // The number indexes ids below, so each row hands a different kind of book.
        QTest::addColumn<int>("handed");  // 0: none, 1: own book, 2: another account's book
        QTest::newRow("own book") << 1;
        QTest::newRow("no book handed") << 0;
        QTest::newRow("another account's book") << 2;
    }

    void saveOnlyIntoAnOfferedBook()
    {
        QFETCH(int, handed);
        // The second account is current while its book is made; signIn then returns to this test's
        // account.
        signUp();
        const qint64 foreign = addBook(QStringLiteral("theirs"));
        signIn(m_me);
        const qint64 own = addBook(QStringLiteral("own"));
        const qint64 ids[] = {0, own, foreign};
        TzAppState::instance().bookID = ids[handed];
        // With false the test goes on before the screen is loaded, as the next two checks confirm,
        // so Save is pressed before the book list has come.
        auto page = showScreen<GroupAddPageWidget>(false);
        QVERIFY(!page->isLoaded());
        QVERIFY(!page->bookDropDown());
        page->nameField()->setText(QStringLiteral("early"));
        QVERIFY(pressAndWait(page->saveButton()));
        if (handed == 1) {
            QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
            QCOMPARE(groupsOf(own).size(), 1);
            return;
        }
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Choose the book of the group")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        QVERIFY(groupsOf(own).isEmpty());
        // A handed book that is not offered leaves the drop-down on its hint instead of a book
        // name.
        QVERIFY(page->bookDropDown()->showsHint());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("Choose assigned book"));
        QCOMPARE(page->bookDropDown()->options().searchHintText, QStringLiteral("Search"));
        // The foreign book is not offered; picking the own one saves there.
        page->bookDropDown()->openMenu();
        // Only the account's own book is listed; the other account's book is never offered.
        QCOMPARE(page->bookDropDown()->visibleLabels(), QStringList{QStringLiteral("own")});
        page->bookDropDown()->chooseVisible(0);
        // Choosing from the menu reaches the model through the controller's changed connection.
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(own));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(groupsOf(own).size(), 1);
    }

    // An empty name is required; a name the chosen book already has is refused
    // with the error snack bar. Nothing is written and the form keeps its values.
    void refusedOnAdd()
    {
        const qint64 book = addBook(QStringLiteral("full"));
        addGroup(book, QStringLiteral("Taken"));
        TzAppState::instance().bookID = book;
        auto page = showScreen<GroupAddPageWidget>();
        QVERIFY(page);
        // Save with an empty name stops at the field check: an error under the field and no snack
        // bar.
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(page->nameField()->errorText(), QStringLiteral("Field is required"));
        QVERIFY(snackTexts().isEmpty());
        page->nameField()->setText(QStringLiteral("Taken"));
        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Group with this name already exists in this book")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        QCOMPARE(page->nameField()->text(), QStringLiteral("Taken"));
        // Still only the group made at the start, so the refused name wrote nothing.
        QCOMPARE(groupsOf(book).size(), 1);
    }

    // The edit screen fills in the stored group (heading cut to 15 characters),
    // and a move to another book goes through only for an empty group; a group
    // with contacts stays where it is, with a notice in the user's language.
    void editAndMove_data()
    {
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
        TzLanguage::instance().setLanguage(lang);
        const qint64 bookA = addBook(QStringLiteral("A"));
        const qint64 bookB = addBook(QStringLiteral("B"));
        // The name is 16 characters long, one past the heading's limit, so the heading shows 15
        // and an ellipsis.
        const qint64 group = insertRow<GroupTable>({{QStringLiteral("book_id"), bookA},
                                                    {QStringLiteral("name"), QStringLiteral("Sixteen chars ok")},
                                                    {QStringLiteral("active"), false}});
        if (withContact)
            addContact(bookA, group);
        TzAppState::instance().groupID = group;
        auto page = showScreen<GroupEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->title(), lang == u"en" ? QStringLiteral("Edit group") : QStringLiteral("Edycja grupy"));
        QCOMPARE(page->bookLabel()->text(),
                 lang == u"en" ? QStringLiteral("Choose address") : QStringLiteral("Wybierz książkę"));
        QCOMPARE(page->headingText(), QStringLiteral("Sixteen chars o…"));
        QCOMPARE(page->nameField()->text(), QStringLiteral("Sixteen chars ok"));
        QCOMPARE(page->descriptionField()->text(), QString());
        // The caret lands after the last of the 16 characters, but the edit screen does not take
        // focus as the add screen does.
        QVERIFY(waitUntil([&] { return page->nameField()->lineEdit()->cursorPosition() == 16; }));
        QVERIFY(!page->nameField()->lineEdit()->hasFocus());
        QVERIFY(!page->activeSwitch()->isChecked());
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("A"));
        QVERIFY(page->bookDropDown()->options().hintText.isEmpty());

        // Collects the dialogs the screen asks for, so the move notice can be checked without a
        // user answering it.
        ScopedScriptedDialogs dialogs;
        // Setting the controller directly stands for a pick; its changed signal updates
        // bookDropDownValue.
        page->model()->bookDropDownValueController->setValue(bookB);
        page->descriptionField()->setText(QStringLiteral("moved"));
        page->nameField()->setText(QStringLiteral("typed, not the heading"));
        // The heading keeps the stored name while the name field changes.
        QCOMPARE(page->headingText(), QStringLiteral("Sixteen chars o…"));
        QVERIFY(pressAndWait(page->saveButton()));
        const auto stored = rowById<GroupTable>(group);
        QVERIFY(stored);
        if (!withContact) {
            QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
            QCOMPARE(snackTexts(), QStringList{QStringLiteral("Group has been saved")});
            QCOMPARE(stored->bookId(), bookB);
            QCOMPARE(stored->description(), std::optional<QString>(QStringLiteral("moved")));
            QVERIFY(dialogs.service().asked().isEmpty());
            return;
        }
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(snackTexts().isEmpty());
        // A group with a contact stays in book A, and its name is unchanged too, so nothing of the
        // edit was written.
        QCOMPARE(stored->bookId(), bookA);
        QCOMPARE(stored->name(), QStringLiteral("Sixteen chars ok"));
        QCOMPARE(dialogs.service().asked().size(), 1);
        const TzDialogRequest &asked = dialogs.service().asked().first();
        QCOMPARE(asked.title, lang == u"en" ? QStringLiteral("Edit group") : QStringLiteral("Edycja grupy"));
        QCOMPARE(asked.message, notice);
        QCOMPARE(asked.buttons.size(), 1);
        QCOMPARE(asked.buttons.first().text, QStringLiteral("Ok"));
        // The single button carries no value.
        QVERIFY(!asked.buttons.first().value);
    }

    // A name typed before the group is read stays; the description takes the
    // stored text, and Save writes both.
    void typedBeforeTheGroupIsRead()
    {
        const qint64 book = addBook(QStringLiteral("A"));
        const qint64 group = insertRow<GroupTable>({{QStringLiteral("book_id"), book},
                                                    {QStringLiteral("name"), QStringLiteral("stored")},
                                                    {QStringLiteral("description"), QStringLiteral("stored words")}});
        TzAppState::instance().groupID = group;
        auto page = showScreen<GroupEditPageWidget>(false);
        // Keys are typed into the name before the group read answers.
        QTest::keyClicks(page->nameField()->lineEdit(), QStringLiteral("typed"));
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        // The typed name survives the read while the untouched description takes the stored text.
        QCOMPARE(page->nameField()->text(), QStringLiteral("typed"));
        QCOMPARE(page->descriptionField()->text(), QStringLiteral("stored words"));
        QVERIFY(pressAndWait(page->saveButton()));
        const auto stored = rowById<GroupTable>(group);
        QVERIFY(stored);
        QCOMPARE(stored->name(), QStringLiteral("typed"));
        QCOMPARE(stored->description(), std::optional<QString>(QStringLiteral("stored words")));
        QCOMPARE(stored->bookId(), book);
    }

    // A book picked and Active switched off while the group is being read keep
    // the user's values, and a Save pressed meanwhile writes them.
    void choicesMadeBeforeTheGroupIsRead()
    {
        // Holds matching backend requests until release, needing a second gateway; without one the
        // test is skipped.
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 bookA = addBook(QStringLiteral("A"));
        const qint64 bookB = addBook(QStringLiteral("B"));
        const qint64 group = insertRow<GroupTable>({{QStringLiteral("book_id"), bookA},
                                                    {QStringLiteral("name"), QStringLiteral("stored")}});
        // Every request to the group path is held, so both the group read and the later write
        // wait.
        held.hold([](const QUrl &url, const QStringList &) { return url.path() == QStringLiteral("/rest/v1/group"); });
        TzAppState::instance().groupID = group;
        auto page = showScreen<GroupEditPageWidget>(false);
        // The book list has come and the group read is held, so picks made now precede the read's
        // answer.
        QVERIFY(waitUntil([&] { return page->bookDropDown() != nullptr && held.heldCount() >= 1; }));
        page->bookDropDown()->openMenu();
        const int b = int(page->bookDropDown()->visibleLabels().indexOf(QStringLiteral("B")));
        QVERIFY(b >= 0);
        page->bookDropDown()->chooseVisible(b);
        QVERIFY(page->activeSwitch()->isChecked());
        page->activeSwitch()->click();
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The save is held with the read, so the button stays loading until release.
        QVERIFY(page->saveButton()->isLoading());
        held.release();
        QVERIFY(waitUntil([&] { return !page->saveButton()->isLoading(); }));
        // After the read answers, the picked book and the switched-off Active remain shown and are
        // what was stored.
        QCOMPARE(page->bookDropDown()->shownText(), QStringLiteral("B"));
        QVERIFY(!page->activeSwitch()->isChecked());
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Group has been saved")});
        const auto stored = rowById<GroupTable>(group);
        QVERIFY(stored);
        QCOMPARE(stored->bookId(), bookB);
        QCOMPARE(stored->active(), false);
        QCOMPARE(stored->name(), QStringLiteral("stored"));
    }

    // A book and a group whose ids do not fit 32 bits (or a double): the add
    // screen stores into the handed book, the edit screen saves the group itself.
    void bigIds_data()
    {
        QTest::addColumn<int>("bits");
        // Rows move the ids past 2^31 and past 2^53, the limits of a 32-bit integer and of a
        // double's exact integers.
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }

    void bigIds()
    {
        QFETCH(int, bits);
        addBook(QStringLiteral("first"));
        const qint64 book = moveToBigId(QStringLiteral("book"), addBook(QStringLiteral("far")), bits);
        TzAppState::instance().bookID = book;
        {
            auto page = showScreen<GroupAddPageWidget>();
            QVERIFY(page);
            page->nameField()->setText(QStringLiteral("added"));
            QVERIFY(pressAndWait(page->saveButton()));
        }
        // The stored value is read with SQL, so the check does not depend on the app's own row
        // parsing of the id.
        QCOMPARE(sqlValue(QStringLiteral("select name from public.\"group\" where book_id = %1").arg(book)),
                 QStringLiteral("added"));
        const qint64 group = moveToBigId(QStringLiteral("group"), addGroup(book, QStringLiteral("g")), bits);
        TzAppState::instance().groupID = group;
        auto page = showScreen<GroupEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->nameField()->text(), QStringLiteral("g"));
        page->descriptionField()->setText(QStringLiteral("kept"));
        QVERIFY(pressAndWait(page->saveButton()));
        QCOMPARE(sqlValue(QStringLiteral("select book_id || ' ' || description from public.\"group\" where id = %1").arg(group)),
                 QStringLiteral("%1 kept").arg(book));
    }

    // Enter in the name or the description is Save, on both screens; a second
    // Enter while the first save runs starts no second one.
    void enterSaves_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("inDescription");
        QTest::newRow("add, in the name") << false << false;
        QTest::newRow("add, in the description") << false << true;
        QTest::newRow("edit, in the name") << true << false;
    }

    void enterSaves()
    {
        QFETCH(bool, edit);
        QFETCH(bool, inDescription);
        const qint64 book = addBook(QStringLiteral("own"));
        TzAppState::instance().bookID = book;
        std::unique_ptr<GroupPageWidget> page;
        if (edit) {
            TzAppState::instance().groupID = addGroup(book, QStringLiteral("old"));
            page = showScreen<GroupEditPageWidget>();
        } else {
            page = showScreen<GroupAddPageWidget>();
        }
        QVERIFY(page);
        page->nameField()->setText(QStringLiteral("typed"));
        QLineEdit *field = (inDescription ? page->descriptionField() : page->nameField())->lineEdit();
        // The first Enter starts the save, so the button is already loading when checked.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(page->saveButton()->isLoading());
        // A second Enter while loading must not start a second save; one pushed route and one
        // snack bar prove a single write.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !page->saveButton()->isLoading(); }));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts().size(), 1);
        const QList<GroupRow> groups = groupsOf(book);
        // On the edit screen the old group is renamed in place, so the book still holds one group.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().name(), QStringLiteral("typed"));
    }

    // Opened with no group: the contact list comes back at once and nothing is
    // read. Opened for a group that is not there: an empty form headed "name",
    // and a Save is a refusal, never "saved".
    void editWithoutAGroup()
    {
        {
            // The group id is still 0 from init, so the screen pushes the contact list without
            // reading anything.
            auto page = showScreen<GroupEditPageWidget>(false);
            QVERIFY(waitUntil([this] { return !m_pushed.routes().isEmpty(); }));
            QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
            QVERIFY(page->nameField()->text().isEmpty());
        }
        m_pushed.clear();
        const qint64 book = addBook(QStringLiteral("kept"));
        // An id well past the one just made, so the edit screen reads no row for it.
        TzAppState::instance().groupID = addGroup(book, QStringLiteral("gone")) + 1000000;
        auto page = showScreen<GroupEditPageWidget>();
        QVERIFY(page);
        QCOMPARE(page->headingText(), QStringLiteral("name"));
        QCOMPARE(page->nameField()->text(), QString());
        QVERIFY(page->activeSwitch()->isChecked());
        QVERIFY(page->bookDropDown()->showsHint());
        page->nameField()->setText(QStringLiteral("anything"));
        // A book is set so the offered-book check passes and the save reaches the write, which
        // changes nothing.
        page->model()->bookDropDownValueController->setValue(book);
        QVERIFY(pressAndWait(page->saveButton()));
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(snackTexts(),
                 QStringList{QStringLiteral("Nothing was changed: the item is gone or you may not change it.")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        // Only the group made above remains; the save of a missing group inserted nothing.
        QCOMPARE(groupsOf(book).size(), 1);
    }
};

QTEST_MAIN(GroupPageTest)
#include "group_page_test.moc"
