/*
 * Drives the edit-contact screen end to end against a running backend: each case signs up
 * accounts, seeds books, groups, tags and contacts, opens a ContactEditPageWidget for one contact,
 * then checks the outcome both on the screen's model and directly in the database through SQL. The
 * helpers openPage, columnsOf and linksOf set the app state the screen reads when it opens, and
 * flatten a contact's columns or tag links into one string a case can compare. Routes the screen
 * pushes are collected in `pushed` by the pusher that initTestCase installs once. init clears that
 * list, the snack bars and the app state before every case, so each case starts with no route and
 * no message. Cases that must hold or fail a request mid-flight use HeldRequests and skip
 * themselves when it is not ready.
 */
#include "app_state.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend_rows.h"
#include "components/forms/contact/contact_form_view.h"
#include "components/frame/edit_page_frame.h"
#include "components/frame/page_app_bar.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "contact_edit_page/contact_edit_page_widget.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/tessaro_choice_chips.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_network_image.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tz_tabs.h"
#include "components/forms/contact/contact_form_test_support.h"
#include "held_requests.h"
#include "test_support.h"

#include <QBuffer>
#include <QUrl>

#include <algorithm>
#include <QImage>
#include <QTest>

using namespace testsupport;
using namespace contact_form_test;

// Registers both types with Qt's meta-type system so they can be columns of QTest data tables: the
// scripted dialog answer in duplicateQuestion and the expected save end in several cases.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(ContactEditSaveEnd)

namespace {
// Each route given to the screen pusher, in order. Cases compare it with {"contactListPage"} to
// see that the screen went back to the list, or check that it is empty to see that it stayed.
QStringList pushed;  // routes the screen pushed

using Page = std::unique_ptr<ContactEditPageWidget>;

// Opens the screen the way the app does: the contact id and the shared flag go into TzAppState
// before the widget exists, because the screen takes its contact from that state when it opens.
// With waitForLoad false it returns at once, so a case can type, click or press Save while the
// reads are still out. A load that never ends only warns here; the case's own checks then fail.
Page openPage(qint64 contactId, bool listShared = false, bool waitForLoad = true)
{
    TzAppState &state = TzAppState::instance();
    state.contactID = contactId;
    state.listShared = listShared;
    auto page = std::make_unique<ContactEditPageWidget>();
    // A real size and show() give the form geometry and visibility, so mouse clicks reach the
    // switches and chips, and checks such as the Hidden row's isVisible mean something.
    page->resize(900, 800);
    page->show();
    if (waitForLoad && !waitUntil([&] { return page->isLoaded(); }))
        qWarning("the edit-contact screen did not load");
    return page;
}



// The contact's tag names as the database holds them (every account's), sorted.
QString linksOf(qint64 contact)
{
    // Tags B and C give "B,C". A contact with no link at all gives "-" through coalesce, which is
    // the value tagsOfTheEdit expects after the last tag is deselected.
    return sqlValue(QStringLiteral("select coalesce(string_agg(t.name, ',' order by t.name), '-') "
                                   "from public.tag_contact tc join public.tag t on t.id = tc.tag_id "
                                   "where tc.contact_id = %1").arg(contact));
}

QString columnsOf(qint64 contact)
{
    return sqlValue(QStringLiteral("select concat_ws('|', cid, alias, book_id, coalesce(group_id::text, '-'), "
                                   "description, company, person, phone, email, favourite::text, hidden::text, active::text, "
                                   "coalesce(avatar_url, '-')) from public.contact where id = %1").arg(contact));
}

void tag(qint64 tagId, qint64 contact) { tagContact(tagId, contact); }

}  // namespace

// QTest calls initTestCase once, init before every case, and each *_data slot to build the row
// table for the case of the same name, which then runs once per row.
class ContactEditPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        startBackend();
        // English texts make the expected strings below, such as "Edit contact" and "Contact has
        // been saved", match what the screen shows.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        // Replaces real navigation with recording, so a screen that "goes to the list" stays alive
        // and can still be inspected.
        setScreenPusherForTesting([](const QString &route) { pushed << route; });
    }

    void init()
    {
        clearSnackBars();
        pushed.clear();
        // Clears the contact id and the shared flag, among the rest, so no case inherits the
        // previous case's contact.
        TzAppState::resetForTesting();
    }

    // The loader fills every field from the row; Save writes the changed columns
    // and the tags added and removed in one write.
    void plainEdit()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 g1 = addGroup(book, QStringLiteral("g1"));
        const qint64 g2 = addGroup(book, QStringLiteral("g2"));
        const qint64 a = addTag(QStringLiteral("A"));
        addTag(QStringLiteral("B"));
        addTag(QStringLiteral("C"));
        // The seeded row gives every column that the field checks below read back, including an
        // avatar address that Save must leave untouched.
        const qint64 contact = addContact(book, g1, QStringLiteral("A long stored name"),
                                          {{QStringLiteral("cid"), 4242},
                                           {QStringLiteral("company"), QStringLiteral("Acme")},
                                           {QStringLiteral("person"), QStringLiteral("Ann")},
                                           {QStringLiteral("email"), QStringLiteral("a@b.c")},
                                           {QStringLiteral("phone"), QStringLiteral("1")},
                                           {QStringLiteral("description"), QStringLiteral("d")},
                                           {QStringLiteral("favourite"), true},
                                           {QStringLiteral("avatar_url"), QStringLiteral("https://x.test/a.png")}});
        tag(a, contact);
        Page page = openPage(contact);
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::Loaded));
        ContactEditPageModel *m = page->model();
        QCOMPARE(m->contactIDField->text(), QStringLiteral("4242"));
        QCOMPARE(m->contactAliasField->text(), QStringLiteral("A long stored name"));
        QCOMPARE(m->contactCompanyField->text(), QStringLiteral("Acme"));
        QCOMPARE(m->contactDescriptionField->text(), QStringLiteral("d"));
        QVERIFY(m->favouriteSwitchValue);
        QVERIFY(m->activeSwitchValue);
        QCOMPARE(m->groupId, std::optional<qint64>(g1));
        // The heading keeps the first 15 characters of the 18-character alias and adds an
        // ellipsis.
        QCOMPARE(page->frame()->headingText(), QStringLiteral("A long stored n…"));
        QCOMPARE(page->frame()->title(), QStringLiteral("Edit contact"));

        m->contactAliasField->setText(QStringLiteral("renamed"));
        m->contactIDField->setText(QStringLiteral("4343"));
        m->contactPhoneField->setText(QString());
        // Moves the contact from group g1 to g2 within the same book, so book_id stays and
        // group_id changes.
        m->groupDropDownValueController->setValue(g2);
        QTest::mouseClick(page->form()->favouriteSwitch(), Qt::LeftButton);
        QTest::mouseClick(page->form()->hiddenSwitch(), Qt::LeftButton);
        // The extra parentheses keep the commas of the brace list from splitting the macro's
        // argument. A was linked, so its click removes it; C and B were not, so theirs add them.
        // The links become "B,C".
        QVERIFY((clickChips(page.get(), {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")})));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Saved);
        // Traced from the edits: cid 4343, alias renamed, phone emptied, group g2, favourite
        // flipped from true to false, hidden flipped to true. Active stays true, and the avatar
        // address is written back as read.
        QCOMPARE(columnsOf(contact), QStringLiteral("4343|renamed|%1|%2|d|Acme|Ann||a@b.c|false|true|true|"
                                                    "https://x.test/a.png").arg(book).arg(g2));
        QCOMPARE(linksOf(contact), QStringLiteral("B,C"));
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts().last(), QStringLiteral("Contact has been saved"));
    }

    // A Save writes only what changed on the screen since it read the contact:
    // a change saved meanwhile elsewhere (the sharee, or the owner's other
    // computer) stays beside the screen's own; a Save that changed nothing
    // (edited and edited back too) writes nothing and goes back to the list.
    void staleSave_data()
    {
        QTest::addColumn<bool>("startHidden");
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("here");
        QTest::addColumn<ContactEditSaveEnd>("end");
        // In the fifth row, the "elsewhere" rename and the link to C survive, while the phone,
        // favourite switch and chips are edited and then edited back, which is why that row
        // expects Unchanged.
        QTest::addColumn<QString>("columns");  // alias|phone|description|favourite|hidden
        QTest::addColumn<QString>("links");
        QTest::newRow("renamed by the sharee, phone saved here")
            << false << QStringLiteral("rename") << QStringLiteral("phone") << ContactEditSaveEnd::Saved
            << QStringLiteral("renamed|555|d|false|false") << QStringLiteral("A,B");
        QTest::newRow("Hidden cleared elsewhere, description saved here")
            << true << QStringLiteral("unhide") << QStringLiteral("description") << ContactEditSaveEnd::Saved
            << QStringLiteral("pc|1|new|false|false") << QStringLiteral("A,B");
        QTest::newRow("a tag linked elsewhere, another added here")
            << false << QStringLiteral("link C") << QStringLiteral("add D") << ContactEditSaveEnd::Saved
            << QStringLiteral("pc|1|d|false|false") << QStringLiteral("A,B,C,D");
        QTest::newRow("a tag removed here, another kept")
            << false << QStringLiteral("favourite") << QStringLiteral("remove A") << ContactEditSaveEnd::Saved
            << QStringLiteral("pc|1|d|true|false") << QStringLiteral("B");
        QTest::newRow("nothing changed here")
            << false << QStringLiteral("rename, link C") << QStringLiteral("edited back")
            << ContactEditSaveEnd::Unchanged << QStringLiteral("renamed|1|d|false|false") << QStringLiteral("A,B,C");
    }

    void staleSave()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(bool, startHidden);
        QFETCH(QString, elsewhere);
        QFETCH(QString, here);
        QFETCH(ContactEditSaveEnd, end);
        QFETCH(QString, columns);
        QFETCH(QString, links);
        const QString domain = uniqueDomain();
        // The newest sign-up stays signed in, so the book, tags and contact seeded below belong to
        // the owner, and the screen later saves as the owner.
        const Account sharee = signUp(domain);
        const Account owner = signUp(domain);
        const qint64 book = addBook(QStringLiteral("Shared"), {{QStringLiteral("shared"), true}});
        // The sharee gets the edit right on the shared book, so the sharee's rename through the
        // backend below succeeds.
        shareWith(book, sharee.uid, {{QStringLiteral("contact_edit"), true}});
        const qint64 a = addTag(QStringLiteral("A"));
        const qint64 b = addTag(QStringLiteral("B"));
        const qint64 c = addTag(QStringLiteral("C"));
        addTag(QStringLiteral("D"));
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"),
                                          {{QStringLiteral("phone"), QStringLiteral("1")},
                                           {QStringLiteral("description"), QStringLiteral("d")},
                                           {QStringLiteral("hidden"), startHidden}});
        tag(a, contact);
        tag(b, contact);
        Page page = openPage(contact);
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::Loaded));

        // Saved meanwhile through the backend, by the sharee or the owner elsewhere.
        const auto changeElsewhere = [contact](const QJsonObject &data) {
            const auto rows = QCoro::waitFor(ContactTable().update(
                data, [contact](PostgrestQuery q) { return eqOrNull(q, QStringLiteral("id"), QJsonValue(contact)); }));
            return rows && rows->size() == 1;
        };
        // Both "rename" rows do the rename as the sharee, then sign the owner back in so the
        // screen's Save runs in the owner's session.
        if (elsewhere.startsWith(u"rename")) {
            signIn(sharee);
            QVERIFY(changeElsewhere({{QStringLiteral("alias"), QStringLiteral("renamed")}}));
            signIn(owner);
        }
        if (elsewhere == u"unhide")
            QVERIFY(changeElsewhere({{QStringLiteral("hidden"), false}}));
        if (elsewhere == u"favourite")
            QVERIFY(changeElsewhere({{QStringLiteral("favourite"), true}}));
        // Matches both "link C" and "rename, link C": C is linked behind the screen, after the
        // screen has read A and B.
        if (elsewhere.endsWith(u"link C"))
            tag(c, contact);

        ContactEditPageModel *m = page->model();
        if (here == u"phone")
            m->contactPhoneField->setText(QStringLiteral("555"));
        if (here == u"description")
            m->contactDescriptionField->setText(QStringLiteral("new"));
        if (here == u"add D")
            QVERIFY((clickChips(page.get(), {QStringLiteral("D")})));
        if (here == u"remove A")
            QVERIFY((clickChips(page.get(), {QStringLiteral("A")})));
        // Every edit is undone before Save: the phone goes to 555 and back, favourite is clicked
        // twice, and the chips are clicked A, D, D, A, which ends with A and B on and D off again.
        if (here == u"edited back") {
            m->contactPhoneField->setText(QStringLiteral("555"));
            m->contactPhoneField->setText(QStringLiteral("1"));
            QTest::mouseClick(page->form()->favouriteSwitch(), Qt::LeftButton);
            QTest::mouseClick(page->form()->favouriteSwitch(), Qt::LeftButton);
            QVERIFY((clickChips(page.get(),
                                {QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("D"), QStringLiteral("A")})));
        }
        // PostgreSQL's xmin system column changes whenever the row is updated, so an equal value
        // before and after Save proves that Save sent no update to the contact row.
        const auto rowVersion = [contact] {
            return sqlValue(QStringLiteral("select xmin from public.contact where id = %1").arg(contact));
        };
        const QString versionBefore = rowVersion();
        const ContactEditSaveEnd ended = pressSave(page.get());
        QCOMPARE(sqlValue(QStringLiteral("select concat_ws('|', alias, phone, description, favourite::text, "
                                         "hidden::text) from public.contact where id = %1")
                              .arg(contact)),
                 columns);
        QCOMPARE(linksOf(contact), links);
        QCOMPARE(ended, end);
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        // Only the Unchanged row checks the no-write path: the row version is equal, and the only
        // snack bar is the nothing-to-save note in the theme's accent3 colour.
        if (end == ContactEditSaveEnd::Unchanged) {
            QCOMPARE(rowVersion(), versionBefore);
            QCOMPARE(snackTexts(), QStringList{nothingToSaveText()});
            QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().accent3());
        }
    }

    // What the user typed before the contact was read stays in its field; the
    // other fields take the stored values, and Save writes both.
    void typedBeforeTheContactIsRead()
    {
        REQUIRE_BACKEND_SQL();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact = addContact(book, {}, QStringLiteral("stored"),
                                          {{QStringLiteral("cid"), 4242},
                                           {QStringLiteral("company"), QStringLiteral("Acme")}});
        // The reads are still in flight here, so the keystrokes below land in empty fields before
        // the contact arrives.
        Page page = openPage(contact, false, false);
        ContactEditPageModel *m = page->model();
        QTest::keyClicks(m->contactAliasField->lineEdit(), QStringLiteral("typed"));
        QTest::keyClicks(m->contactPhoneField->lineEdit(), QStringLiteral("555"));
        // The loader must keep the typed alias and phone, and fill only the untouched cid and
        // company from the row. Save then writes the typed and read values together, checked below
        // as "4242|typed|Acme|555".
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        QCOMPARE(m->contactAliasField->text(), QStringLiteral("typed"));
        QCOMPARE(m->contactPhoneField->text(), QStringLiteral("555"));
        QCOMPARE(m->contactIDField->text(), QStringLiteral("4242"));
        QCOMPARE(m->contactCompanyField->text(), QStringLiteral("Acme"));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Saved);
        QCOMPARE(sqlValue(QStringLiteral("select concat_ws('|', cid, alias, company, phone) from public.contact "
                                         "where id = %1").arg(contact)),
                 QStringLiteral("4242|typed|Acme|555"));
    }

    // A contact whose id does not fit 32 bits (or a double) is read and saved as
    // itself, its tag links included.
    void bigContactId_data()
    {
        QTest::addColumn<int>("bits");
        // 2^31 exceeds a 32-bit int; 2^53 is where a double stops holding every integer exactly,
        // so an id passed through either type would change.
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }

    void bigContactId()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(int, bits);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 a = addTag(QStringLiteral("A"));
        addTag(QStringLiteral("B"));
        // moveToBigId gives the new contact an id beyond 2^bits before the screen opens, so both
        // the read and the Save use that id.
        const qint64 contact = moveToBigId(QStringLiteral("contact"), addContact(book, {}, QStringLiteral("far")), bits);
        tag(a, contact);
        Page page = openPage(contact);
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::Loaded));
        QCOMPARE(page->model()->contactAliasField->text(), QStringLiteral("far"));
        page->model()->contactAliasField->setText(QStringLiteral("renamed"));
        // A stays linked and B is added, so the big id must reach the tag links as well: "A,B".
        QVERIFY((clickChips(page.get(), {QStringLiteral("B")})));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Saved);
        QCOMPARE(sqlValue(QStringLiteral("select alias from public.contact where id = %1").arg(contact)),
                 QStringLiteral("renamed"));
        QCOMPARE(linksOf(contact), QStringLiteral("A,B"));
    }

    // An edit the backend turns into an update of no row (no edit right, or the
    // contact hidden by its owner meanwhile) is refused: no "saved", no push, the
    // tags as they were.
    void refusedEdit_data()
    {
        QTest::addColumn<bool>("editRight");
        QTest::addColumn<bool>("hiddenMeanwhile");
        // Three rows, all ending in a refused Save: no edit right; edit right but hidden
        // meanwhile; edit right, not hidden, but deleted meanwhile, which is derived as
        // removedMeanwhile below.
        QTest::newRow("without the edit right") << false << false;
        QTest::newRow("hidden meanwhile") << true << true;
        QTest::newRow("removed meanwhile") << true << false;
    }

    void refusedEdit()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, editRight);
        QFETCH(bool, hiddenMeanwhile);
        const bool removedMeanwhile = editRight && !hiddenMeanwhile;
        const QString domain = uniqueDomain();
        const Account sharee = signUp(domain);
        // These tags are the sharee's, since the sharee is still signed in; the owner signs up
        // next and owns the book and contact.
        const qint64 mine = addTag(QStringLiteral("mine"));
        addTag(QStringLiteral("other"));
        signUp(domain);
        const qint64 book = addBook(QStringLiteral("Shared"), {{QStringLiteral("shared"), true}});
        shareWith(book, sharee.uid, {{QStringLiteral("contact_edit"), editRight}});
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"), {{QStringLiteral("cid"), 5151}});
        // The link between the sharee's tag "mine" and the owner's contact is written with runSql.
        QVERIFY(runSql(QStringLiteral("insert into public.tag_contact (tag_id, contact_id) values (%1, %2)")
                           .arg(mine).arg(contact)));
        signIn(sharee);
        Page page = openPage(contact, true);
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::Loaded));
        page->model()->contactAliasField->setText(QStringLiteral("changed"));
        // "mine" is turned off and "other" turned on, so a written tag change would show in
        // linksOf below.
        QVERIFY((clickChips(page.get(), {QStringLiteral("mine"), QStringLiteral("other")})));
        // The hide or delete happens after the screen has read the contact and before Save, so the
        // screen still believes the contact is editable.
        if (hiddenMeanwhile)
            QVERIFY(runSql(QStringLiteral("update public.contact set hidden = true where id = %1").arg(contact)));
        if (removedMeanwhile)
            QVERIFY(runSql(QStringLiteral("delete from public.contact where id = %1").arg(contact)));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Refused);
        QVERIFY(pushed.isEmpty());
        QVERIFY(!snackTexts().contains(QStringLiteral("Contact has been saved")));
        QCOMPARE(snackTexts().last(), QStringLiteral("The contact was not saved: it was removed or hidden, or you may "
                                                     "no longer edit it."));
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
        // After a delete there is no row left to compare. In the other two rows, both the alias
        // and the tag links are as before, so neither part of the single write took effect.
        if (!removedMeanwhile) {
            QCOMPARE(sqlValue(QStringLiteral("select alias from public.contact where id = %1").arg(contact)),
                     QStringLiteral("pc"));
            QCOMPARE(linksOf(contact), QStringLiteral("mine"));
        }
    }

    // The last tag deselected on the Tags tab removes it; a tab never opened keeps
    // the links (and changes nothing), also another account's on a shared contact.
    void tagsOfTheEdit_data()
    {
        QTest::addColumn<bool>("openTab");
        QTest::addColumn<QString>("links");
        QTest::addColumn<ContactEditSaveEnd>("end");
        // Clicking A and B turns both links off, so "-" is stored. Not touching the chips leaves
        // choiceChipsValues empty, and Save finds nothing changed.
        QTest::newRow("last tag removed") << true << QStringLiteral("-") << ContactEditSaveEnd::Saved;
        QTest::newRow("tab never opened") << false << QStringLiteral("A,B") << ContactEditSaveEnd::Unchanged;
    }

    void tagsOfTheEdit()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, openTab);
        QFETCH(QString, links);
        QFETCH(ContactEditSaveEnd, end);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 a = addTag(QStringLiteral("A"));
        const qint64 b = addTag(QStringLiteral("B"));
        const qint64 contact = addContact(book);
        tag(a, contact);
        tag(b, contact);
        Page page = openPage(contact);
        if (openTab)
            QVERIFY((clickChips(page.get(), {QStringLiteral("A"), QStringLiteral("B")})));
        // choiceChipsValues holds a value only once the chips were used; an empty value is what
        // lets Save keep the links as they are.
        QCOMPARE(page->model()->choiceChipsValues().has_value(), openTab);
        QCOMPARE(pressSave(page.get()), end);
        QCOMPARE(linksOf(contact), links);
    }

    // The Tags tab shown before the loader ends shows its chips only once the
    // contact's tags are known, starting from them.
    void tagsTabBeforeTheLoaderEnds()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 a = addTag(QStringLiteral("A"));
        addTag(QStringLiteral("B"));
        const qint64 contact = addContact(book);
        tag(a, contact);
        Page page = openPage(contact, false, false);
        // Index 2 is the Tags tab. It is shown before the reads end, while the contact's tags are
        // still unknown.
        page->frame()->tabs()->setCurrentIndex(2);
        QVERIFY(!page->form()->chips());
        QVERIFY(!page->model()->choiceChipsValues());
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        QVERIFY(page->form()->chips());
        // After the load, the chips exist and start from the contact's own tag A, so Save right
        // away finds nothing changed.
        QCOMPARE(page->model()->choiceChipsValues(), std::optional<QStringList>(QStringList{QStringLiteral("A")}));
        QVERIFY(page->form()->chips()->isChipOn(int(page->model()->tagNames.indexOf(QStringLiteral("A")))));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Unchanged);
        QCOMPARE(linksOf(contact), QStringLiteral("A"));
    }

    // The contact's group survives the loader (setting the book runs no change
    // handler): Save finds nothing changed. A group read that a change handler would start
    // when the loader sets the book (the only group read sent before the contact's
    // tags are asked for) is held back until the loader has ended, so that the
    // reset it brings would land last.
    void groupKeptThroughTheLoader()
    {
        REQUIRE_BACKEND_SQL();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        addGroup(book, QStringLiteral("g1"));
        const qint64 g2 = addGroup(book, QStringLiteral("g2"));
        const qint64 contact = addContact(book, g2);
        // Holds a request to /rest/v1/group only if no request to tag_contact_list_view was sent
        // before it, which singles out the group read that setting the book could start before the
        // tags are read.
        held.hold([](const QUrl &url, const QStringList &sentBefore) {
            const bool tagsAsked = std::any_of(sentBefore.begin(), sentBefore.end(), [](const QString &sent) {
                return sent.startsWith(QStringLiteral("/rest/v1/tag_contact_list_view"));
            });
            return url.path() == QStringLiteral("/rest/v1/group") && !tagsAsked;
        });
        Page page = openPage(contact);
        ContactEditPageModel *m = page->model();
        // Letting the held group read go only after the load has ended makes its answer arrive
        // last, the order in which a reset of the group would do harm.
        held.release();
        QVERIFY(held.waitForHeldAnswers());
        // Delivers the late answer's queued events before the group, switch and dropdown checks
        // below.
        QCoreApplication::processEvents();
        QVERIFY(m->assignGroupSwitchValue);
        QCOMPARE(m->groupId, std::optional<qint64>(g2));
        QCOMPARE(page->form()->groupDropDown()->shownText(), QStringLiteral("g2"));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Unchanged);
        QCOMPARE(sqlValue(QStringLiteral("select group_id from public.contact where id = %1").arg(contact)),
                 QString::number(g2));
    }

    // The unchanged ID never asks; another contact's ID asks, and only "Tak" saves.
    void duplicateQuestion_data()
    {
        QTest::addColumn<bool>("otherId");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<ContactEditSaveEnd>("end");
        // A nullopt answer with otherId set stands for closing the question by clicking outside.
        // With otherId false the screen must not ask at all, so the answer is never used.
        QTest::newRow("own ID: no question") << false << std::optional<bool>() << ContactEditSaveEnd::Saved;
        QTest::newRow("Tak") << true << std::optional<bool>(true) << ContactEditSaveEnd::Saved;
        QTest::newRow("Nie") << true << std::optional<bool>(false) << ContactEditSaveEnd::Declined;
        QTest::newRow("click outside") << true << std::optional<bool>() << ContactEditSaveEnd::Declined;
    }

    void duplicateQuestion()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, otherId);
        QFETCH(std::optional<bool>, answer);
        QFETCH(ContactEditSaveEnd, end);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        // This other contact holds cid 777, so setting the edited contact's ID to 777 below makes
        // the duplicate query find a match. Its own ID 555 matches only itself, which the query
        // leaves out.
        addContact(book, {}, QStringLiteral("other"), {{QStringLiteral("cid"), 777}});
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"), {{QStringLiteral("cid"), 555}});
        Page page = openPage(contact);
        page->model()->contactAliasField->setText(QStringLiteral("renamed"));
        if (otherId)
            page->model()->contactIDField->setText(QStringLiteral("777"));
        // Scripts the dialog service for this case, so the question is answered at once and
        // recorded with its title and buttons.
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(answer);
        QCOMPARE(pressSave(page.get()), end);
        QCOMPARE(dialogs.service().asked().size(), otherId ? 1 : 0);
        if (otherId) {
            const auto &q = dialogs.service().asked().first();
            QCOMPARE(q.title, QStringLiteral("Edit contact"));
            QCOMPARE(q.buttons[0].text, QStringLiteral("Nie"));
            QCOMPARE(q.buttons[1].text, QStringLiteral("Tak"));
        }
        const QString stored = sqlValue(QStringLiteral("select cid from public.contact where id = %1").arg(contact));
        // cid becomes 777 only when the question was answered with Tak; a decline leaves 555.
        QCOMPARE(stored, end == ContactEditSaveEnd::Saved && otherId ? QStringLiteral("777") : QStringLiteral("555"));
    }

    // No contact, or one the user cannot read: the contact list, and nothing is
    // ever saved.
    void contactThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("id 0") << QStringLiteral("zero");
        QTest::newRow("removed") << QStringLiteral("removed");
        QTest::newRow("another account's") << QStringLiteral("foreign");
    }

    void contactThatCannotBeRead()
    {
        REQUIRE_BACKEND();
        QFETCH(QString, which);
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        qint64 id = 0;
        // The removed contact is deleted after it is created, so its id once existed. The foreign
        // contact stays, but a second sign-up makes another account the reader.
        if (which == u"removed") {
            id = addContact(book);
            QVERIFY(runSql(QStringLiteral("delete from public.contact where id = %1").arg(id)));
        } else if (which == u"foreign") {
            id = addContact(book);
            signUp();
        }
        Page page = openPage(id);
        QCOMPARE(page->loadEnd(), std::optional(ContactEditLoadEnd::NoContact));
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        // Even with a filled alias and ID, a screen whose contact never loaded must refuse to
        // write anything.
        page->model()->contactAliasField->setText(QStringLiteral("x"));
        page->model()->contactIDField->setText(QStringLiteral("1"));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::NotLoaded);
        if (which == u"foreign")
            QCOMPARE(sqlValue(QStringLiteral("select alias from public.contact where id = %1").arg(id)),
                     QStringLiteral("pc"));
    }

    // The opening's first read runs without a window: no contact to read ends it
    // there, and the contact list is the screen's to show, not the read's.
    void openingReadWithoutAWindow()
    {
        // A plain QObject stands in as the page for PageGuard; with id 0 the read ends at once
        // without any request, so no window or backend is needed.
        QObject page;
        const ContactEditContact read = QCoro::waitFor(readContactToEdit(PageGuard(&page), 0));
        QCOMPARE(read.end, ContactEditLoadEnd::NoContact);
        QVERIFY(!read.contacts);
        // The read itself never navigates; only tellContactEditLoad, called next, pushes the
        // contact list.
        QVERIFY(pushed.isEmpty());
        tellContactEditLoad(read.end, read.error);
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
    }

    // Opened from a shared book: no Hidden row, "hidden" written back as read, the
    // book kept; moving the contact into an own book is refused and said.
    void contactOfASharedBook()
    {
        REQUIRE_BACKEND();
        const QString domain = uniqueDomain();
        const Account sharee = signUp(domain);
        // The sharee's own book, used below as a target the shared contact must not be moved into.
        const qint64 own = addBook(QStringLiteral("Own"));
        signUp(domain);
        const qint64 book = addBook(QStringLiteral("Shared"), {{QStringLiteral("shared"), true}});
        shareWith(book, sharee.uid, {{QStringLiteral("contact_edit"), true}});
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"));
        signIn(sharee);
        Page page = openPage(contact, true);
        // The Hidden row is not shown for a shared book, and the book dropdown shows its hint,
        // since the shared book is not one of the sharee's own books.
        QVERIFY(!page->form()->hiddenRow()->isVisible());
        QVERIFY(page->form()->bookDropDown()->showsHint());
        page->model()->contactAliasField->setText(QStringLiteral("renamed"));
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Saved);
        // Save keeps the shared book and writes hidden back as false, the value read.
        QCOMPARE(sqlValue(QStringLiteral("select concat_ws('|', alias, book_id, hidden::text) from public.contact "
                                         "where id = %1").arg(contact)),
                 QStringLiteral("renamed|%1|false").arg(book));

        Page again = openPage(contact, true);
        again->model()->bookDropDownValueController->setValue(own);
        // Moving the contact to the sharee's own book ends as Failed, with the book snack text,
        // and the stored book_id is unchanged.
        QCOMPARE(pressSave(again.get()), ContactEditSaveEnd::Failed);
        QCOMPARE(snackTexts().last(), QStringLiteral("The contact cannot be saved in this book. Nothing was saved."));
        QCOMPARE(sqlValue(QStringLiteral("select book_id from public.contact where id = %1").arg(contact)),
                 QString::number(book));
    }

    // A stored address that is not http(s) is never loaded, and stays as it is:
    // it is no change to save.
    void storedPictureAddress()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact =
            addContact(book, {}, QStringLiteral("pc"), {{QStringLiteral("avatar_url"), QStringLiteral("file:///etc/x.png")}});
        Page page = openPage(contact);
        QVERIFY(!page->form()->picture()->hasPicture());
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Unchanged);
        QCOMPARE(sqlValue(QStringLiteral("select avatar_url from public.contact where id = %1").arg(contact)),
                 QStringLiteral("file:///etc/x.png"));
    }

    // A Save pressed while the contact is being read waits for the read, and
    // stores what the user then sees: the contact as read, with a switch the
    // user set before the read answered (it keeps the user's value).
    void saveDuringTheOpeningWaitsAndKeepsTheSwitches_data()
    {
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        // Each row flips one switch from the seeded contact's value: favourite from false to true,
        // active from true to false, hidden from false to true. The flip must survive the load and
        // reach the database.
        QTest::newRow("Favourite on") << QStringLiteral("favouriteSwitch") << QStringLiteral("favourite")
                                      << QStringLiteral("true");
        QTest::newRow("Active off") << QStringLiteral("activeSwitch") << QStringLiteral("active")
                                    << QStringLiteral("false");
        QTest::newRow("Hidden on") << QStringLiteral("hiddenSwitch") << QStringLiteral("hidden")
                                   << QStringLiteral("true");
    }
    void saveDuringTheOpeningWaitsAndKeepsTheSwitches()
    {
        QFETCH(QString, switchName);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        REQUIRE_BACKEND_SQL();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact = addContact(book, {}, QStringLiteral("stored"), {{QStringLiteral("cid"), 4321}});
        // Holding every /rest/v1/contact request keeps the opening read unanswered while the
        // switch is flipped and Save is pressed.
        held.hold([](const QUrl &url, const QStringList &) { return url.path() == QStringLiteral("/rest/v1/contact"); });
        Page page = openPage(contact, false, false);
        // At least one held request means the contact read is in flight, so the switch below
        // changes before the row arrives.
        QVERIFY(waitUntil([&] { return held.heldCount() >= 1; }));
        // The switch is found by its object name, one of favouriteSwitch, activeSwitch or
        // hiddenSwitch, from the row.
        auto *control = page->findChild<TzSwitch *>(switchName);
        QVERIFY(control);
        control->setChecked(!control->isChecked());
        SignalWaiter saveEnded(page.get(), &ContactEditPageWidget::saveEnded);
        QTest::mouseClick(page->frame()->mainButton(), Qt::LeftButton);
        // The spinner on the Save button shows that Save is waiting for the read rather than
        // refusing with NotLoaded.
        QVERIFY(page->saveButton()->isLoading());
        held.release();
        QVERIFY(saveEnded.wait());
        QCOMPARE(*page->lastSaveEnd(), ContactEditSaveEnd::Saved);
        // The stored alias and cid come from the read row, and the switch column carries the
        // user's flip.
        QCOMPARE(sqlValue(QStringLiteral("select concat_ws('|', alias, cid, %1::text) from public.contact where id = %2")
                              .arg(column)
                              .arg(contact)),
                 QStringLiteral("stored|4321|") + stored);
    }

    // A Save pressed while a new picture is being uploaded waits for it: an
    // upload that ends well is saved, a failed one stops the Save (the upload
    // says why) and the stored picture stays.
    void saveDuringAnUploadWaitsForIt_data()
    {
        QTest::addColumn<bool>("uploadFails");
        QTest::newRow("uploaded") << false;
        QTest::newRow("upload fails") << true;
    }
    void saveDuringAnUploadWaitsForIt()
    {
        QFETCH(bool, uploadFails);
        REQUIRE_BACKEND_SQL();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"),
                                          {{QStringLiteral("avatar_url"), QStringLiteral("https://x.test/old.png")}});
        Page page = openPage(contact);
        // Holds only storage object requests, so the contact reads and Save's own writes pass
        // while the picture upload stays open.
        held.hold([](const QUrl &url, const QStringList &) {
            return url.path().startsWith(QStringLiteral("/storage/v1/object/"));
        });
        ScopedScriptedFilePicker picker;
        picker->next(PickedFile{QStringLiteral("new.png"), pngBytes()});
        // Index 1 is the picture tab. The click on the picture takes the scripted new.png from the
        // picker and starts the upload.
        page->frame()->tabs()->setCurrentIndex(1);
        SignalWaiter uploaded(page.get(), &ContactEditPageWidget::uploadEnded);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return held.heldCount() == 1; }));
        SignalWaiter saveEnded(page.get(), &ContactEditPageWidget::saveEnded);
        QTest::mouseClick(page->frame()->mainButton(), Qt::LeftButton);
        QVERIFY(page->saveButton()->isLoading());
        // After the event loop has run, Save has still not ended, which shows it waits for the
        // held upload.
        QCoreApplication::processEvents();
        QCOMPARE(saveEnded.count(), 0);

        if (uploadFails)
            held.failHeld();
        else
            held.release();
        // The upload's end comes first, and Save finishes only after it.
        QVERIFY(uploaded.wait());
        QVERIFY(saveEnded.wait());
        const QString storedUrl =
            sqlValue(QStringLiteral("select avatar_url from public.contact where id = %1").arg(contact));
        if (uploadFails) {
            QCOMPARE(*page->lastSaveEnd(), ContactEditSaveEnd::UploadFailed);
            // The single snack bar is the upload's own error, and Save adds none of its own. The
            // old address stays, and the screen does not leave.
            QCOMPARE(snackTexts().size(), 1);
            QVERIFY(!snackTexts().contains(QStringLiteral("Contact has been saved")));
            QCOMPARE(storedUrl, QStringLiteral("https://x.test/old.png"));
            QVERIFY(pushed.isEmpty());
        } else {
            QCOMPARE(*page->lastSaveEnd(), ContactEditSaveEnd::Saved);
            // The uploaded address, which ends in .png, is exactly what Save stored.
            QVERIFY(page->model()->uploadedFileUrl.endsWith(QStringLiteral(".png")));
            QCOMPARE(storedUrl, page->model()->uploadedFileUrl);
        }
    }

    // A picture upload whose screen was left meanwhile still says how it failed
    // (the store may have been written to), over the window.
    void uploadFailureToldAfterTheScreenWent()
    {
        REQUIRE_BACKEND();
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"));
        Page page = openPage(contact);
        held.hold([](const QUrl &url, const QStringList &) {
            return url.path().startsWith(QStringLiteral("/storage/v1/object/"));
        });
        ScopedScriptedFilePicker picker;
        picker->next(PickedFile{QStringLiteral("new.png"), pngBytes()});
        page->frame()->tabs()->setCurrentIndex(1);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return held.heldCount() == 1; }));
        // Destroys the screen while its upload is still held, so the failure arrives with no
        // screen left.
        page.reset();
        QVERIFY(snackTexts().isEmpty());
        held.failHeld();
        // The failure is still told in an error-coloured snack bar over the window, exactly once.
        QVERIFY(waitUntil([] { return !snackTexts().isEmpty(); }));
        QCOMPARE(snackTexts().size(), 1);
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of().error());
    }

    // A picture uploaded while the loader runs stays, whichever ends first; the
    // edit screen shows no upload message.
    void uploadDuringTheLoader()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 book = addBook(QStringLiteral("Work"));
        const qint64 contact = addContact(book, {}, QStringLiteral("pc"),
                                          {{QStringLiteral("avatar_url"), QStringLiteral("https://x.test/old.png")}});
        ScopedScriptedFilePicker picker;
        // The picker is scripted before the screen opens, because the upload here starts while the
        // contact is still being read.
        picker->next(PickedFile{QStringLiteral("new.png"), pngBytes()});
        Page page = openPage(contact, false, false);
        SignalWaiter uploaded(page.get(), &ContactEditPageWidget::uploadEnded);
        page->frame()->tabs()->setCurrentIndex(1);
        QTest::mouseClick(page->form()->picture(), Qt::LeftButton);
        QVERIFY(uploaded.wait());
        QVERIFY(waitUntil([&] { return page->isLoaded(); }));
        const QString url = page->model()->uploadedFileUrl;
        QVERIFY(url.endsWith(QStringLiteral(".png")));
        // The loader did not replace the new upload with the stored old.png address, whether the
        // upload or the read ended first. Save then stores the uploaded address.
        QCOMPARE(page->model()->avatarUrl, std::optional<QString>(url));
        QVERIFY(snackTexts().isEmpty());
        QCOMPARE(pressSave(page.get()), ContactEditSaveEnd::Saved);
        QCOMPARE(sqlValue(QStringLiteral("select avatar_url from public.contact where id = %1").arg(contact)), url);
    }
};

// Creates the application object QTest needs and runs every case; the moc include builds the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(ContactEditPageTest)
#include "contact_edit_page_test.moc"
