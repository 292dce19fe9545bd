/*
 * A Qt Test suite for the add-contact screen, run against a live backend. Most tests sign up, add
 * books, groups or tags, open the screen with openPage as the contact list would, fill the form
 * and press Save. They then check the stored rows through table queries or raw SQL, along with the
 * snack bars shown and the routes pushed. Shared state lives in `pushed`, the snack bars and the
 * app state, and init clears all three before each test. Tests that need a precise order of
 * answers use HeldRequests to hold a group read or an upload, and fail or release it at a chosen
 * moment.
 */
#include "app_state.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/tag_contact_list_view.h"
#include "backend_rows.h"
#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "components/flow/screen_navigation.h"
#include "contact_add_page/contact_add_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/upload/upload_data.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "components/forms/contact/contact_form_test_support.h"
#include "held_requests.h"
#include "test_support.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QApplication>
#include <QBuffer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace testsupport;
using namespace contact_form_test;

// Declared so QTest::addColumn and QFETCH can carry these types as data columns, as
// duplicateQuestion does for the dialog's answer and the expected end.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(ContactAddSaveEnd)

namespace {
// Filled by the pusher installed in initTestCase and emptied in init, so each test sees only the
// routes its own screen pushed.
QStringList pushed;  // routes the screen pushed

using Page = std::unique_ptr<ContactAddPageWidget>;

// The screen as the contact list opens it: the listed book handed over.
Page openPage(qint64 listBook, bool listShared = false)
{
    // Both the listed book and the book id in the app state get the same value, as when the list
    // hands its own book over. A value of 0 means the list shows no single book, as noOwnBook and
    // allContactsListKeepsItsSelection use it.
    TzAppState &state = TzAppState::instance();
    state.listBookID = listBook;
    state.bookID = listBook;
    state.listShared = listShared;
    auto page = std::make_unique<ContactAddPageWidget>();
    // Shown at a fixed size so the form is laid out; the isVisible checks and mouse clicks below
    // need a shown window.
    page->resize(900, 800);
    page->show();
    // Waits for the opening reads to end. On a timeout it only warns and still returns the page,
    // so the test's own checks report what went wrong.
    if (!waitUntil([&] { return page->isLoaded(); }))
        qWarning("the add-contact screen did not load");
    return page;
}

// Sets both fields' text directly, past any key filtering; idField types into the ID field instead
// to exercise its filter.
void fill(ContactAddPageWidget *page, const QString &name, const QString &id)
{
    page->model()->contactAliasField->setText(name);
    page->model()->contactIDField->setText(id);
}



// Blocks on the contact table query filtered by cid. A failed read gives an empty list, the same
// as finding nothing.
QList<ContactRow> contactsWithCid(qint64 cid)
{
    auto rows = QCoro::waitFor(ContactTable().queryRows(
        [cid](PostgrestQuery q) { return q.eq(QStringLiteral("cid"), cid); }));
    return rows ? *rows : QList<ContactRow>();
}

// Reads the tag names linked to one contact through the tag-contact view. A missing name counts as
// an empty string, and the list is sorted, so chips clicked C, A, B compare equal to A, B, C.
QStringList tagNamesOf(qint64 contactId)
{
    auto rows = QCoro::waitFor(TagContactListViewTable().queryRows(
        [contactId](PostgrestQuery q) { return q.eq(QStringLiteral("contact_id"), contactId); }));
    QStringList names;
    for (const auto &r : rows ? *rows : QList<TagContactListViewRow>())
        names << r.name().value_or(QString());
    names.sort();
    return names;
}

// The range runs from 100000 to 900099999, because bounded(900000000) gives 0 to 899999999 and
// 100000 is added. Random so that contacts from earlier runs on the same backend are unlikely to
// share the ID the checks query by.
qint64 randomCid() { return 100000 + qint64(QRandomGenerator::global()->bounded(900000000)); }

}  // namespace

class ContactAddPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once: starts the backend, fixes English so expected texts match, and routes every
    // screen push into `pushed`.
    void initTestCase()
    {
        startBackend();
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        setScreenPusherForTesting([](const QString &route) { pushed << route; });
    }

    // Runs before every test, so snack bars, routes and app state from one test never reach the
    // next.
    void init()
    {
        clearSnackBars();
        pushed.clear();
        TzAppState::resetForTesting();
    }

    // The picture starts as the default one at once; the loader never sets it.
    void defaultPictureFromTheStart()
    {
        // No backend is needed here: the widget is built but not shown, and the default picture
        // must already be there before any read.
        TzAppState::resetForTesting();
        ContactAddPageWidget page;
        QCOMPARE(page.model()->avatarUrl, std::optional<QString>(defaultAvatarUrl()));
    }

    // The texts follow a change of language while the screen is open, the tabs'
    // labels as well as the fields'.
    void followsTheLanguage()
    {
        // A single screen whose labels are read before and after a switch to Polish, to show they
        // follow the language without reopening.
        ContactAddPageWidget page;
        TzTabs *tabs = page.frame()->tabs();
        const auto labels = [&] {
            return QStringList{tabs->tabLabel(0), tabs->tabLabel(1), tabs->tabLabel(2),
                               page.model()->contactAliasField->label()};
        };
        QCOMPARE(labels(), (QStringList{QStringLiteral("Main"), QStringLiteral("Personal"), QStringLiteral("Tags"),
                                        QStringLiteral("Name")}));
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        const QStringList polish = labels();
        // English is restored before the Polish labels are compared, so a failing QCOMPARE, which
        // returns at once, cannot leave later tests in Polish.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(polish, (QStringList{QStringLiteral("Główne"), QStringLiteral("Osobiste"), QStringLiteral("Tagi"),
                                      QStringLiteral("Nazwa")}));
        QCOMPARE(labels().first(), QStringLiteral("Main"));
    }

    // Every column as entered, the group of the listed book, and a link for each of
    // the three tags chosen C, A, B; then the contact list and the snack bar.
    void savesEveryColumnAndTheChosenTags()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 group = addGroup(book, QStringLiteral("Servers"));
        for (const char *t : {"A", "B", "C"})
            addTag(QString::fromLatin1(t));
        Page page = openPage(book);
        ContactAddPageModel *m = page->model();
        // The switch starts on because the listed book has a group; only that book's group is
        // offered.
        QVERIFY(m->assignGroupSwitchValue);  // the listed book has groups
        QCOMPARE(m->groupIds, QList<qint64>{group});
        m->groupDropDownValueController->setValue(group);
        const qint64 cid = randomCid();
        // The leading and trailing spaces are kept: the stored alias below is compared with " pc
        // one " unchanged.
        fill(page.get(), QStringLiteral(" pc one "), QString::number(cid));
        m->contactCompanyField->setText(QStringLiteral("Acme"));
        m->contactPersonField->setText(QStringLiteral("Ann"));
        // An address without an @ is still saved as typed, so no format check stands in Save's
        // way.
        m->contactEmailField->setText(QStringLiteral("not an address"));
        m->contactPhoneField->setText(QStringLiteral("12 34"));
        m->contactDescriptionField->setText(QStringLiteral("desk"));
        // Each click flips a default: favourite starts off and active starts on (see
        // hiddenIsStored), so the row is stored with favourite true and active false.
        QTest::mouseClick(page->form()->favouriteSwitch(), Qt::LeftButton);
        QTest::mouseClick(page->form()->activeSwitch(), Qt::LeftButton);
        // Chips clicked in the order C, A, B; choiceChipsValues keeps that order, while tagNamesOf
        // sorts before comparing.
        QVERIFY((clickChips(page.get(), {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")})));
        QCOMPARE(m->choiceChipsValues(), std::optional<QStringList>({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));

        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        // After a successful Save the first tab, Main, is current.
        QCOMPARE(page->frame()->tabs()->currentIndex(), 0);
        const auto rows = contactsWithCid(cid);
        QCOMPARE(rows.size(), 1);
        const ContactRow &c = rows.first();
        QCOMPARE(c.alias(), QStringLiteral(" pc one "));
        QCOMPARE(c.bookId(), book);
        QCOMPARE(c.groupId(), std::optional<qint64>(group));
        QCOMPARE(c.company(), std::optional<QString>(QStringLiteral("Acme")));
        QCOMPARE(c.person(), std::optional<QString>(QStringLiteral("Ann")));
        QCOMPARE(c.email(), std::optional<QString>(QStringLiteral("not an address")));
        QCOMPARE(c.phone(), std::optional<QString>(QStringLiteral("12 34")));
        QCOMPARE(c.description(), std::optional<QString>(QStringLiteral("desk")));
        QCOMPARE(c.favourite(), true);
        QCOMPARE(c.hidden(), false);
        QCOMPARE(c.active(), false);
        // No picture was uploaded, so the default picture's address is stored.
        QCOMPARE(c.avatarUrl(), std::optional<QString>(defaultAvatarUrl()));
        // The row's id is read through the generic field getter; 0 if it is missing, which would
        // match no tag links.
        const qint64 id = c.getField<qint64>(QStringLiteral("id")).value_or(0);
        QCOMPARE(tagNamesOf(id), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        // Exactly one push, to the contact list, and the success snack bar uses the secondary text
        // colour rather than the error colour.
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts().last(), QStringLiteral("Contact has been added"));
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().secondaryText());
    }

    // Save's flow runs without a window and tells nothing itself: the screen's
    // telling of its end shows the contact list and says so. A page closed while
    // the flow's first read runs ends it there, and nothing is written.
    void saveFlowWithoutAWindow_data()
    {
        // One row keeps the page, the other destroys it while the duplicate query is still in
        // flight.
        QTest::addColumn<bool>("closeDuringTheRead");
        QTest::newRow("page stays") << false;
        QTest::newRow("page closed during the duplicate query") << true;
    }

    void saveFlowWithoutAWindow()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, closeDuringTheRead);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 tag = addTag(QStringLiteral("A"));
        const qint64 cid = randomCid();
        // The values are built by hand, so the form is bypassed: formValid and bookChosen are set
        // true, and knownTags maps the chosen name "A" to its id for the link.
        contactform::ContactSaveValues values;
        values.idText = QString::number(cid);
        values.formValid = true;
        values.bookChosen = true;
        values.chosenTags = QStringList{QStringLiteral("A")};
        values.knownTags.insert(QStringLiteral("A"), tag);
        values.draft.bookId = book;
        values.draft.cid = cid;
        values.draft.alias = QStringLiteral("pc");
        // A plain QObject stands for the page, since PageGuard only needs an object to watch.
        // Resetting it right after the coroutine starts, before waitFor spins the event loop,
        // means the page is gone while the first read runs.
        auto page = std::make_unique<QObject>();
        auto flow = runContactAddSave(PageGuard(page.get()), values);
        if (closeDuringTheRead)
            page.reset();
        // waitFor runs the event loop until the flow ends, whether it ends Saved or Gone.
        const ContactAddSave save = QCoro::waitFor(std::move(flow));
        // Whatever the end, the flow pushes no route and shows no snack bar; telling is left to
        // tellContactAddSave.
        QVERIFY(pushed.isEmpty());
        QVERIFY(snackTexts().isEmpty());
        if (closeDuringTheRead) {
            QCOMPARE(save.end, ContactAddSaveEnd::Gone);
            QVERIFY(contactsWithCid(cid).isEmpty());
            return;
        }
        QCOMPARE(save.end, ContactAddSaveEnd::Saved);
        // The duplicate query ran and found no contact with this ID, so no question was asked.
        QVERIFY(save.duplicates && save.duplicates->isEmpty());
        const auto rows = contactsWithCid(cid);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(tagNamesOf(rows.first().getField<qint64>(QStringLiteral("id")).value_or(0)),
                 QStringList{QStringLiteral("A")});
        // The screen's telling is applied by hand here; only now do the push and the "Contact has
        // been added" snack bar appear.
        tellContactAddSave(save);
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Contact has been added")});
    }

    // A book whose id does not fit 32 bits (or a double): its groups are offered
    // and the contact is stored in it.
    void bigBookId_data()
    {
        // 31 bits is past what a 32-bit int holds, and 53 bits is past what a double holds
        // exactly, so each row tests a different way an id could be cut or rounded.
        QTest::addColumn<int>("bits");
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }

    void bigBookId()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(int, bits);
        signUp();
        // A book added before the moved one, so the moved book is not the first own book; its
        // groups are offered only because it is the listed book.
        addBook(QStringLiteral("First"));
        const qint64 book = moveToBigId(QStringLiteral("book"), addBook(QStringLiteral("Far")), bits);
        const qint64 group = moveToBigId(QStringLiteral("group"), addGroup(book, QStringLiteral("g")), bits);
        Page page = openPage(book);
        QCOMPARE(page->model()->groupIds, QList<qint64>{group});
        page->model()->groupDropDownValueController->setValue(group);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        // Both ids are joined as text in SQL, so they are compared digit by digit, with no numeric
        // conversion on the test's side.
        QCOMPARE(sqlValue(QStringLiteral("select book_id || ' ' || group_id from public.contact where cid = %1").arg(cid)),
                 QStringLiteral("%1 %2").arg(book).arg(group));
    }

    // A name of any length is saved whole (10,000 characters, 20,000 bytes).
    void savesANameOfTenThousandCharacters()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Long"));
        Page page = openPage(book);
        const qint64 cid = randomCid();
        // 9999 copies of one non-ASCII letter plus "!" make 10,000 characters, half the
        // 20,000-character limit that overlongName checks.
        const QString name = QString(9999, QChar(0x17C)) + u'!';  // "żżż…!"
        fill(page.get(), name, QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        const auto rows = contactsWithCid(cid);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().alias(), name);
        QCOMPARE(snackTexts().last(), QStringLiteral("Contact has been added"));
    }

    // A tag removed after the screen read it: an error, no contact, no link; Save
    // can be pressed again and still stores nothing half.
    void removedTagStoresNothing()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        addTag(QStringLiteral("A"));
        // Tag B is read by the screen at opening and then deleted below, after its chip has been
        // chosen, so the screen still offers it.
        const qint64 doomed = addTag(QStringLiteral("B"));
        Page page = openPage(book);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QVERIFY((clickChips(page.get(), {QStringLiteral("A"), QStringLiteral("B")})));
        QVERIFY(QCoro::waitFor(TagTable().remove(
            [doomed](PostgrestQuery q) { return q.eq(QStringLiteral("id"), doomed); })));

        // Pressed twice to show that a failed Save leaves the screen able to try again, and that
        // neither attempt leaves a contact without its links.
        for (int press = 0; press < 2; ++press) {
            QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Failed);
            QCOMPARE(snackTexts().last(), QStringLiteral("A chosen tag no longer exists. Nothing was saved."));
            QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
            QVERIFY(contactsWithCid(cid).isEmpty());
        }
        QVERIFY(pushed.isEmpty());
        // No navigation happened, and the Save button is not left in its loading state.
        QVERIFY(!page->frame()->mainButton()->isLoading());
    }

    // The same ID exists: only "Tak" stores a second contact. The buttons read
    // "Nie" and "Tak" in English too.
    void duplicateQuestion_data()
    {
        // An empty optional stands for the dialog closed by a click outside; like "Nie", it
        // declines, and only true stores the second contact.
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<ContactAddSaveEnd>("end");
        QTest::newRow("Tak") << std::optional<bool>(true) << 2 << ContactAddSaveEnd::Saved;
        QTest::newRow("Nie") << std::optional<bool>(false) << 1 << ContactAddSaveEnd::Declined;
        QTest::newRow("click outside") << std::optional<bool>() << 1 << ContactAddSaveEnd::Declined;
    }

    void duplicateQuestion()
    {
        REQUIRE_BACKEND();
        QFETCH(std::optional<bool>, answer);
        QFETCH(int, contacts);
        QFETCH(ContactAddSaveEnd, end);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 cid = randomCid();
        // A contact with the same cid already exists in the book, so the duplicate query finds it
        // and the question is asked.
        addContact(book, {}, QStringLiteral("first"), {{QStringLiteral("cid"), cid}});
        Page page = openPage(book);
        fill(page.get(), QStringLiteral("second"), QString::number(cid));
        // For this scope the dialogs are scripted: the given answer is returned, and each question
        // asked is recorded for the checks below.
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(answer);
        QCOMPARE(pressSave(page.get()), end);
        const auto &asked = dialogs.service().asked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Add contact"));
        QCOMPARE(asked[0].message, QStringLiteral("Your contact with this ID already exists. Would you like to add "
                                                  "it again anyway?"));
        QCOMPARE(asked[0].buttons.size(), 2);
        QCOMPARE(asked[0].buttons[0].text, QStringLiteral("Nie"));
        QCOMPARE(asked[0].buttons[1].text, QStringLiteral("Tak"));
        QCOMPARE(contactsWithCid(cid).size(), contacts);
        // Only a Saved end navigates to the contact list; a declined Save stays on the screen.
        QCOMPARE(pushed.size(), end == ContactAddSaveEnd::Saved ? 1 : 0);
    }

    // An empty Name or ID: the duplicate query still runs, the field says why, and
    // nothing is stored.
    void emptyNameOrId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("nameError");
        QTest::addColumn<bool>("idError");
        QTest::newRow("no name") << QString() << QStringLiteral("123") << true << false;
        QTest::newRow("no ID") << QStringLiteral("pc") << QString() << false << true;
        QTest::newRow("neither") << QString() << QString() << true << true;
        // Two spaces pass Name's required check, so only the ID field reports an error.
        QTest::newRow("spaces are a name") << QStringLiteral("  ") << QString() << false << true;
    }

    void emptyNameOrId()
    {
        REQUIRE_BACKEND();
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(bool, nameError);
        QFETCH(bool, idError);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        fill(page.get(), name, id);
        // The Personal tab is made current before Save, to check that an invalid form brings back
        // the Main tab where the faulty fields are.
        page->frame()->tabs()->setCurrentIndex(1);
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Invalid);
        QCOMPARE(page->frame()->tabs()->currentIndex(), 0);
        // The duplicate query has run even though the form is invalid, because it comes before the
        // form's check in Save's order.
        QVERIFY(page->model()->duplicateContactRows.has_value());
        QCOMPARE(page->model()->contactAliasField->errorText(), nameError ? QStringLiteral("Field is required") : QString());
        QCOMPARE(page->model()->contactIDField->errorText(), idError ? QStringLiteral("Field is required") : QString());
        // Counted through SQL by book: "0" means not even a partial row was written.
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("0"));
    }

    // A name longer than the backend keeps is refused under the field, in our
    // words, before anything is sent; one of 10,000 characters is saved.
    void overlongName()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        // 20,001 characters, one past the 20,000 limit, is refused under the field before anything
        // is sent.
        fill(page.get(), QString(20001, u'n'), QStringLiteral("123"));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Invalid);
        QCOMPARE(page->model()->contactAliasField->errorText(),
                 QStringLiteral("The name is too long: at most 20,000 characters"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("0"));
        // The same page is used again after the refusal, so a refused name leaves the screen able
        // to save.
        fill(page.get(), QString(10000, u'n'), QStringLiteral("124"));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        QCOMPARE(sqlValue(QStringLiteral("select char_length(alias) from public.contact where book_id = %1").arg(book)),
                 QStringLiteral("10000"));
    }

    // A new account has no book: the screen says so, offers nothing, stores nothing.
    void noOwnBook()
    {
        REQUIRE_BACKEND();
        // A fresh account with no books, opened from a list that shows none.
        const Account me = signUp();
        Page page = openPage(0);
        QVERIFY(page->model()->noBookToSaveInto);
        QVERIFY(page->form()->noBookLabel()->isVisible());
        QCOMPARE(page->form()->noBookLabel()->text(), QStringLiteral("You have no address book yet. Add a book first."));
        QVERIFY(!page->form()->bookDropDown()->isVisible());
        // The screen leaves the list's selection at 0, even though it found nothing to offer.
        QCOMPARE(TzAppState::instance().listBookID, 0);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        // Save ends NoBook without writing and without navigating.
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::NoBook);
        QVERIFY(contactsWithCid(cid).isEmpty());
        QVERIFY(pushed.isEmpty());
    }

    // The ID field keeps ASCII digits only; what does not fit a 64-bit number
    // fails the field's check, with a message of its own, instead of being stored as 0.
    void idField_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("typed");  // typed key by key, else pasted at once
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");  // empty: saved
        const QString required = QStringLiteral("Field is required");
        const QString tooLarge = QStringLiteral("The ID is too large");
        // Typed key by key, the letter is dropped, leaving "123". Pasted "1 2-3" loses its space
        // and dash the same way.
        QTest::newRow("typed 12a3") << QStringLiteral("12a3") << true << QStringLiteral("123") << QString();
        QTest::newRow("pasted 1 2-3") << QStringLiteral("1 2-3") << false << QStringLiteral("123") << QString();
        // Digits outside ASCII are all dropped, so the field is left empty and fails as required.
        QTest::newRow("pasted other digits") << QStringLiteral("\u0661\u0662") << false << QString() << required;
        // 9223372036854775807 is the largest signed 64-bit value and is stored. One more, or any
        // 20-digit number, fails with "The ID is too large".
        QTest::newRow("largest 64-bit") << QStringLiteral("9223372036854775807") << false
                                        << QStringLiteral("9223372036854775807") << QString();
        QTest::newRow("one more") << QStringLiteral("9223372036854775808") << false
                                  << QStringLiteral("9223372036854775808") << tooLarge;
        QTest::newRow("20 digits") << QStringLiteral("12345678901234567890") << false
                                   << QStringLiteral("12345678901234567890") << tooLarge;
    }

    void idField()
    {
        REQUIRE_BACKEND();
        QFETCH(QString, input);
        QFETCH(bool, typed);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        const bool saved = error.isEmpty();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        page->model()->contactAliasField->setText(QStringLiteral("pc"));
        // Focus is given to the line edit first, so that keyClicks are delivered to it.
        QLineEdit *edit = page->model()->contactIDField->lineEdit();
        edit->setFocus();
        if (typed)
            QTest::keyClicks(edit, input);
        else
            edit->insert(input);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(pressSave(page.get()), saved ? ContactAddSaveEnd::Saved : ContactAddSaveEnd::Invalid);
        QCOMPARE(page->model()->contactIDField->errorText(), error);
        // All cids in the book, joined with commas. Nothing is stored on a refusal, which is
        // compared with an empty string; on success it is the single shown ID.
        const QString stored = sqlValue(QStringLiteral("select string_agg(cid::text, ',') from public.contact "
                                                       "where book_id = %1").arg(book));
        QCOMPARE(stored, saved ? shown : QString());
    }

    // The contact list shows all contacts: the first own book is offered, with its
    // groups, and the list's selection stays as it was.
    void allContactsListKeepsItsSelection()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 first = addBook(QStringLiteral("First"));
        addBook(QStringLiteral("Second"));
        const qint64 group = addGroup(first, QStringLiteral("g"));
        // 0 as the listed book: the screen offers the user's first own book, and loaderBookId
        // holds it as the book whose groups are read.
        Page page = openPage(0);
        ContactAddPageModel *m = page->model();
        QCOMPARE(m->bookDropDownValue, std::optional<qint64>(first));
        QCOMPARE(m->loaderBookId, std::optional<qint64>(first));
        QCOMPARE(m->groupIds, QList<qint64>{group});
        QVERIFY(m->assignGroupSwitchValue);
        QCOMPARE(TzAppState::instance().listBookID, 0);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        QCOMPARE(contactsWithCid(cid).value(0).bookId(), first);
        // The list's own selection is still 0 even after the contact was saved into the first
        // book.
        QCOMPARE(TzAppState::instance().listBookID, 0);
    }

    // A failed read of the chosen book's groups says so, once, in an error snack
    // bar and leaves no group to choose; the failure of a book no longer chosen
    // says nothing.
    void failedGroupReadOfAChangedBook_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::newRow("book still chosen") << false;
        QTest::newRow("another book chosen meanwhile") << true;
    }
    void failedGroupReadOfAChangedBook()
    {
        QFETCH(bool, stale);
        REQUIRE_BACKEND();
        // HeldRequests can hold back the requests that match a filter, then release them or make
        // them fail. Without its gateway, the test is skipped.
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 first = addBook(QStringLiteral("First"));
        const qint64 second = addBook(QStringLiteral("Second"));
        const qint64 third = addBook(QStringLiteral("Third"));
        addGroup(second, QStringLiteral("g2"));
        const qint64 g3 = addGroup(third, QStringLiteral("g3"));
        Page page = openPage(first);
        ContactAddPageModel *m = page->model();
        // The opening's snack bars are cleared, so the count below covers only the group read of
        // the changed book.
        clearSnackBars();
        // Only group reads for the second book are held; the match is made on the fully decoded
        // query text.
        const QString ofSecond = QStringLiteral("book_id=eq.%1").arg(second);
        held.hold([ofSecond](const QUrl &url, const QStringList &) {
            return url.path() == QStringLiteral("/rest/v1/group") && url.query(QUrl::FullyDecoded).contains(ofSecond);
        });
        // The settled signals are counted. In the stale case the third book settles first (count
        // 1) and the failed second book after it (count 2).
        SignalWaiter settled(m, &ContactFormModel::bookGroupsSettled);
        m->bookDropDownValueController->setValue(second);
        QVERIFY(waitUntil([&] { return held.heldCount() >= 1; }));
        if (stale) {
            // Choosing the third book while the second's read is held: the third's read is not
            // held, so it settles first.
            m->bookDropDownValueController->setValue(third);
            QVERIFY(settled.wait(1));
        }
        // Held requests are made to fail, so the second book's read ends with an error.
        held.failHeld();
        QVERIFY(settled.wait(stale ? 2 : 1));
        if (stale) {
            // A failure for a book no longer chosen shows nothing and keeps the third book's
            // group; a failure for the current book shows one error snack bar and offers no group.
            QVERIFY(snackTexts().isEmpty());
            QCOMPARE(m->groupIds, QList<qint64>{g3});
        } else {
            QCOMPARE(snackTexts().size(), 1);
            QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
            QVERIFY(m->groupIds.isEmpty());
        }
        // In both rows no group is chosen.
        QVERIFY(!m->groupId);
    }

    // A change of book offers its groups and forgets the chosen one; an earlier
    // book's answer, held back until the later book's has come, is dropped.
    void changeOfBook()
    {
        REQUIRE_BACKEND();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 first = addBook(QStringLiteral("First"));
        const qint64 second = addBook(QStringLiteral("Second"));
        const qint64 third = addBook(QStringLiteral("Third"));
        const qint64 g1 = addGroup(first, QStringLiteral("g1"));
        addGroup(second, QStringLiteral("g2"));
        const qint64 g3 = addGroup(third, QStringLiteral("g3"));
        Page page = openPage(first);
        ContactAddPageModel *m = page->model();
        // A group of the first book is chosen, so the test can show that a change of book forgets
        // it.
        m->groupDropDownValueController->setValue(g1);
        QCOMPARE(m->groupId, std::optional<qint64>(g1));
        const QString ofSecond = QStringLiteral("book_id=eq.%1").arg(second);
        held.hold([ofSecond](const QUrl &url, const QStringList &) {
            return url.path() == QStringLiteral("/rest/v1/group") && url.query(QUrl::FullyDecoded).contains(ofSecond);
        });
        SignalWaiter settled(m, &ContactFormModel::bookGroupsSettled);
        m->bookDropDownValueController->setValue(second);
        // The moment the book changes, the old groups and the chosen group are cleared, before the
        // new read answers.
        QVERIFY(m->groupIds.isEmpty());  // nothing of the first book while loading
        QVERIFY(!m->groupId);
        m->bookDropDownValueController->setValue(third);
        QVERIFY(settled.wait(1));
        // The held count is at least one rather than exactly one, since the read can go out as
        // several page requests.
        QVERIFY(held.heldCount() >= 1);  // the read goes out as one or more page requests
        QCOMPARE(m->groupIds, QList<qint64>{g3});
        // Releasing sends the second book's answer late. It must be dropped, leaving the third
        // book's group on offer and none chosen.
        held.release();
        QVERIFY(settled.wait(2));  // the second book's answer, late
        QCOMPARE(m->groupIds, QList<qint64>{g3});
        QVERIFY(!m->groupId);
        QVERIFY(page->form()->groupDropDown()->showsHint());
        // Off and on again: still no group.
        QTest::mouseClick(page->form()->assignGroupSwitch(), Qt::LeftButton);
        QTest::mouseClick(page->form()->assignGroupSwitch(), Qt::LeftButton);
        QVERIFY(!m->groupId);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        const auto rows = contactsWithCid(cid);
        // Stored in the book chosen last, with no group.
        QCOMPARE(rows.value(0).bookId(), third);
        QCOMPARE(rows.value(0).groupId(), std::optional<qint64>());
    }

    // Hidden switched on is stored with the contact.
    void hiddenIsStored()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        // The Hidden row is shown for the user's own book; addsToASharedBook checks that it is
        // hidden for a shared one.
        QVERIFY(page->form()->hiddenRow()->isVisible());
        QTest::mouseClick(page->form()->hiddenSwitch(), Qt::LeftButton);
        QVERIFY(page->model()->hiddenSwitchValue);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        const auto rows = contactsWithCid(cid);
        QCOMPARE(rows.size(), 1);
        // With only Hidden switched on, the other defaults stay: favourite off and active on.
        QCOMPARE(rows.first().hidden(), true);
        QCOMPARE(rows.first().favourite(), false);
        QCOMPARE(rows.first().active(), true);
    }

    // A book shared with the user with the add right: no Hidden switch, the contact
    // goes into the shared book, visible to its author.
    void addsToASharedBook()
    {
        REQUIRE_BACKEND();
        // Two accounts in one fresh domain. The second sign-up creates the book and shares it with
        // add rights, and signIn then switches back to the sharee before the screen opens.
        const QString domain = uniqueDomain();
        const Account sharee = signUp(domain);
        signUp(domain);
        const qint64 book = addBook(QStringLiteral("Shared"), {{QStringLiteral("shared"), true}});
        shareWith(book, sharee.uid, {{QStringLiteral("contact_add"), true}});
        signIn(sharee);
        // Opened as the list would open a shared book.
        Page page = openPage(book, true);
        QVERIFY(!page->form()->hiddenRow()->isVisible());
        // The drop-down shows its hint, because the book is not among the user's own, yet the
        // value held is the shared book.
        QVERIFY(page->form()->bookDropDown()->showsHint());  // not one of the user's own books
        QCOMPARE(page->model()->bookDropDownValue, std::optional<qint64>(book));
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        // Stored in the shared book with hidden false, since the sharee had no Hidden switch to
        // set.
        QCOMPARE(sqlValue(QStringLiteral("select book_id || ' ' || hidden::text from public.contact where cid = %1").arg(cid)),
                 QStringLiteral("%1 false").arg(book));
    }

    // A picture is uploaded and shown, and Save stores its address; a renamed text
    // file is refused before any upload.
    void pictureUpload()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        ContactAddPageModel *m = page->model();
        page->frame()->tabs()->setCurrentIndex(1);
        // File picks are scripted for this scope; each next() supplies what the following click on
        // the picture receives.
        ScopedScriptedFilePicker picker;

        // Text bytes under a .png name are refused by their content, before any upload. The
        // picture stays the default and no uploaded address is set.
        picker->next(PickedFile{QStringLiteral("notes.png"), QByteArray("just some text\n")});
        SignalWaiter refused(page.get(), &ContactAddPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(refused.wait());
        QCOMPARE(snackTexts().last(), QStringLiteral("Invalid file format"));
        QCOMPARE(m->avatarUrl, std::optional<QString>(defaultAvatarUrl()));
        QVERIFY(m->uploadedFileUrl.isEmpty());

        // An upper-case extension is accepted, and it is kept: the address must end in ".PNG" and
        // sit under the avatar bucket's "img/" prefix.
        picker->next(PickedFile{QStringLiteral("face.PNG"), pngBytes()});
        SignalWaiter uploaded(page.get(), &ContactAddPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(uploaded.wait());
        QCOMPARE(snackTexts().last(), QStringLiteral("Success!"));
        // "Uploading file..." was shown along the way; the last snack bar is the success one.
        QVERIFY(snackTexts().contains(QStringLiteral("Uploading file...")));
        const QString prefix = SupaTessaro::client().storage().publicUrl(QStringLiteral("avatar"), QStringLiteral("img/"));
        QVERIFY2(m->uploadedFileUrl.startsWith(prefix) && m->uploadedFileUrl.endsWith(QStringLiteral(".PNG")),
                 qPrintable(m->uploadedFileUrl));
        QCOMPARE(m->avatarUrl, std::optional<QString>(m->uploadedFileUrl));
        QCOMPARE(page->form()->picture()->address(), m->uploadedFileUrl);

        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        QCOMPARE(contactsWithCid(cid).value(0).avatarUrl(), std::optional<QString>(m->uploadedFileUrl));
    }

    // A Save pressed while the picture is being uploaded waits for the upload,
    // its button busy: an upload that ends well is saved with the contact, a
    // failed one stops the Save with the upload's message and nothing is stored.
    void saveDuringAnUploadWaitsForIt_data()
    {
        QTest::addColumn<bool>("uploadFails");
        QTest::newRow("uploaded") << false;
        QTest::newRow("upload fails") << true;
    }
    void saveDuringAnUploadWaitsForIt()
    {
        QFETCH(bool, uploadFails);
        REQUIRE_BACKEND();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        ContactAddPageModel *m = page->model();
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        // Every storage object request is held, so the upload stays in flight while Save is
        // pressed.
        held.hold([](const QUrl &url, const QStringList &) {
            return url.path().startsWith(QStringLiteral("/storage/v1/object/"));
        });
        ScopedScriptedFilePicker picker;
        picker->next(PickedFile{QStringLiteral("face.png"), pngBytes()});
        page->frame()->tabs()->setCurrentIndex(1);
        SignalWaiter uploaded(page.get(), &ContactAddPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return held.heldCount() == 1; }));

        SignalWaiter saveEnded(page.get(), &ContactAddPageWidget::saveEnded);
        // Save pressed mid-upload: the button shows it is busy, nothing is stored, and no save end
        // has been signalled yet.
        QTest::mouseClick(page->frame()->mainButton(), Qt::LeftButton);
        QVERIFY(page->saveButton()->isLoading());
        QVERIFY(contactsWithCid(cid).isEmpty());
        QCOMPARE(saveEnded.count(), 0);

        // Making the upload fail or letting it through decides how the waiting Save ends.
        if (uploadFails)
            held.failHeld();
        else
            held.release();
        // The upload ends first, and then the Save that was waiting on it.
        QVERIFY(uploaded.wait());
        QVERIFY(saveEnded.wait());
        if (uploadFails) {
            // A failed upload ends the Save as UploadFailed with the upload's own message, and
            // nothing is stored or pushed.
            QCOMPARE(*page->lastSaveEnd(), ContactAddSaveEnd::UploadFailed);
            QCOMPARE(snackTexts().last(), QStringLiteral("Failed to upload data"));
            QVERIFY(contactsWithCid(cid).isEmpty());
            QVERIFY(pushed.isEmpty());
        } else {
            QCOMPARE(*page->lastSaveEnd(), ContactAddSaveEnd::Saved);
            QVERIFY(!m->uploadedFileUrl.isEmpty());
            QCOMPARE(contactsWithCid(cid).value(0).avatarUrl(), std::optional<QString>(m->uploadedFileUrl));
        }
        QVERIFY(!page->saveButton()->isLoading());
    }

    // Assign to group switched off while the loader's groups are read stays off,
    // and the contact is saved without a group.
    void assignGroupSwitchedOffDuringTheOpeningStays()
    {
        REQUIRE_BACKEND_SQL();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        addGroup(book, QStringLiteral("g1"));
        // Every group read is held, so the opening cannot finish while the switch is changed.
        held.hold([](const QUrl &url, const QStringList &) { return url.path() == QStringLiteral("/rest/v1/group"); });
        TzAppState &state = TzAppState::instance();
        // The screen is set up by hand instead of through openPage, because openPage waits for the
        // load that the held reads block.
        state.listBookID = book;
        state.bookID = book;
        auto page = std::make_unique<ContactAddPageWidget>();
        page->resize(900, 800);
        page->show();
        QVERIFY(waitUntil([&] { return held.heldCount() >= 1; }));
        auto *assign = page->findChild<TzSwitch *>(QStringLiteral("assignGroupSwitch"));
        QVERIFY(assign);
        // Switched on and then off while the opening runs, so the user's last choice is off.
        assign->setChecked(true);
        assign->setChecked(false);
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("pc"), QString::number(cid));
        // The loader's groups arrive only now; they must not turn the switch back on.
        held.release();
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        QVERIFY(!page->model()->assignGroupSwitchValue);
        QVERIFY(!assign->isChecked());
        QCOMPARE(pressSave(page.get()), ContactAddSaveEnd::Saved);
        QCOMPARE(sqlValue(QStringLiteral("select coalesce(group_id::text, 'none') from public.contact where cid = %1")
                              .arg(cid)),
                 QStringLiteral("none"));
    }

    // A picture that cannot be read is no cancel, and one of gigabytes is refused
    // unread as too large (a file of another type as such); the picture shown
    // before stays in every case.
    void unreadableOrHugePictureKeepsTheShownOne_data()
    {
        // An empty name means a path in the temporary folder that was never created.
        QTest::addColumn<QString>("file");  // under a temporary folder; "" for one that is gone
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone") << QString() << "en" << QStringLiteral("Failed to upload data");
        QTest::newRow("several GB") << QStringLiteral("huge.png") << "en"
                                    << QStringLiteral("The picture is too large (at most 10 MB)");
        QTest::newRow("several GB, Polish") << QStringLiteral("huge.png") << "pl"
                                            << QStringLiteral("Obraz jest za duży (najwyżej 10 MB)");
        QTest::newRow("several GB of text") << QStringLiteral("huge.txt") << "en"
                                            << QStringLiteral("Invalid file format");
    }
    void unreadableOrHugePictureKeepsTheShownOne()
    {
        QFETCH(QString, file);
        QFETCH(QString, language);
        QFETCH(QString, message);
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        Page page = openPage(book);
        ContactAddPageModel *m = page->model();
        page->frame()->tabs()->setCurrentIndex(1);
        ScopedScriptedFilePicker picker;
        // A good picture is uploaded first, so there is a shown picture that each failure must
        // leave in place.
        picker->next(PickedFile{QStringLiteral("face.png"), pngBytes()});
        SignalWaiter uploaded(page.get(), &ContactAddPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(uploaded.wait());
        const QString shown = m->uploadedFileUrl;
        QVERIFY(!shown.isEmpty());

        QTemporaryDir dir;
        // By default the path names a file that does not exist.
        QString path = dir.filePath(QStringLiteral("gone.png"));
        if (!file.isEmpty()) {
            path = dir.filePath(file);
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            huge.write(pngBytes());
            // 6 << 30 is 6,442,450,944 bytes, far past the 10 MB limit, so the picture must be
            // refused without being read. As a .txt file it is refused by type instead.
            QVERIFY(huge.resize(qint64(6) << 30));  // sparse: no disk is used
        }
        clearSnackBars();
        TzLanguage::instance().setLanguage(language);
        // The guard restores English even when a check returns early, so the Polish row cannot
        // leak into later tests.
        const auto restoreLanguage = qScopeGuard([] { TzLanguage::instance().setLanguage(QStringLiteral("en")); });
        // A path is handed over instead of bytes, so the screen itself has to open and size the
        // file.
        picker->nextPath(path);
        SignalWaiter ended(page.get(), &ContactAddPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(ended.wait());
        // Exactly one snack bar, the expected message, with no "Uploading file..." before it.
        QCOMPARE(snackTexts(), QStringList{message});
        QCOMPARE(m->uploadedFileUrl, shown);
        QCOMPARE(m->avatarUrl, std::optional<QString>(shown));
        QCOMPARE(page->form()->picture()->address(), shown);
    }

    // By keyboard on the Tags tab: a click on the tab takes the focus, so no
    // control of the hidden Main tab keeps it; the next Tab reaches the first tag
    // chip, and Space switches that chip on. Save is not pressed.
    void tagsTabByKeyboardReachesTheChips()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        addTag(QStringLiteral("praca"));
        Page page = openPage(book);
        // The window is made active, because focus and key events only reach widgets of the active
        // window.
        page->activateWindow();
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        const qint64 cid = randomCid();
        fill(page.get(), QStringLiteral("by keyboard"), QString::number(cid));
        QLineEdit *name = page->model()->contactAliasField->lineEdit();
        // Focus is placed on Name on the Main tab, so the test can show it does not stay there
        // once Tags is clicked.
        name->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), name);

        TzTabs *tabs = page->frame()->tabs();
        // A mouse click on the Tags tab's button, as a user would make.
        QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 2);
        // Waits until the chips have been built and shown, since tags appear after the page loads
        // them.
        QTRY_VERIFY(page->form()->chips() && page->form()->chips()->chip(0)->isVisible());
        // The clicked tab button now holds the focus, so no control of the hidden Main tab keeps
        // it.
        QCOMPARE(QApplication::focusWidget(), tabs->tabButton(2));
        // The next Tab moves focus to the first chip, and Space switches it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->form()->chips()->chip(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(page->form()->chips()->isChipOn(0));
        // No Save happened: the button is idle, there is no save end, and no contact was stored.
        QVERIFY(!page->frame()->mainButton()->isLoading());
        QVERIFY(!page->lastSaveEnd());
        QVERIFY(contactsWithCid(cid).isEmpty());
    }
};

// Creates the application object and runs every private slot as a test; the moc include is needed
// for the Q_OBJECT class defined in this file.
QTEST_MAIN(ContactAddPageTest)
#include "contact_add_page_test.moc"
