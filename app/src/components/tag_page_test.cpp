/*
 * Runs the add-tag and edit-tag screens against a local test backend, with a freshly signed-up
 * user for every test function. Each test opens a screen through pushNamed inside an AppHarness
 * and waits for it to report loaded. It then drives the name field and the Save button and checks
 * the route, the snack bar texts and colours, and the tag names read straight from the tag table.
 * The add test runs in English and Polish, and the edit test covers the heading cut at 15
 * characters and a clash with another tag's name.
 */
#include "account_page/page_app_bar.h"
#include "contact_list_page/side_panel/side_panel_test_fixture.h"
#include "login_page/screen_test_support.h"
#include "signed_in_user.h"
#include "tag_add_page/tag_add_page_widget.h"
#include "tag_edit_page/tag_edit_page_widget.h"
#include "tessaro/widgets/tz_button.h"

#include <QTest>

using namespace screentest;

namespace {

// The tag screens as they are; every other route a stand-in page, so that the
// contact list pushed after a save reads nothing.
void standInOtherPages()
{
    setPageFactoryForTesting([](const QString &className) -> QWidget * {
        if (className == QLatin1String("TagAddPageWidget"))
            return new TagAddPageWidget();
        if (className == QLatin1String("TagEditPageWidget"))
            return new TagEditPageWidget();
        auto *page = new QWidget();
        page->setObjectName(className);
        return page;
    });
}

QStringList ownTagNames()
{
    QStringList names;
    // The query builder is returned unchanged, so every tag row the signed-in user can read is
    // listed. The wait is synchronous, and a failed read leaves the list empty, so the comparisons
    // fail instead of crashing.
    if (auto rows = QCoro::waitFor(TagTable().queryRows([](PostgrestQuery q) { return q; })))
        for (const TagRow &row : *rows)
            names << row.name();
    // Sorted so that comparisons do not depend on the order the backend returns rows in.
    names.sort();
    return names;
}

// Precondition: at least one snack bar has been shown, since last() needs a non-empty history.
const TzSnackBar &lastSnack() { return TzSnackBarHost::instance().history().last(); }

}  // namespace

class TagPageTest : public QObject
{
    Q_OBJECT

private:
    TestAccount m_account;

    template <typename Page>
    Page *open(AppHarness &h, const char *route)
    {
        pushNamed(QString::fromLatin1(route));
        Page *page = h.page<Page>();
        // Returns null when the route did not produce a page of this type, or when the page does
        // not report loaded within 15 seconds. Callers QVERIFY the result.
        if (page && !QTest::qWaitFor([page] { return page->isLoaded(); }, 15000))
            return nullptr;
        return page;
    }

    static void pressSave(TagPageWidget *page)
    {
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The button stays loading while its save coroutine runs, so this waits for runTagSave to
        // end before the test reads the route and the snack bars.
        QVERIFY(QTest::qWaitFor([page] { return !page->saveButton()->isLoading(); }, 15000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole class when the backend cannot be started or no database URL is
        // configured.
        if (!startTestBackend() || BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("local backend not configured (run scripts/test.sh)");
        standInOtherPages();
    }
    void cleanupTestCase()
    {
        // Restores the default page factory, so code run after these tests gets real pages.
        setPageFactoryForTesting({});
        tearDown();
    }
    void init()
    {
        resetAppState();
        // Each test function starts with a new account, so the tag lists it checks contain only
        // the tags it created.
        m_account = signUpAndSignIn();
        QVERIFY(!m_account.uid.isEmpty());
    }
    void cleanup()
    {
        if (loggedIn())
            signOutTestUser();
    }

    // Add: the field has the focus, an empty name is required, a name the user
    // has is refused, any other is stored as typed and announced.
    void add_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("messages");  // required, taken, added
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList{QStringLiteral("Field is required"),
                                           QStringLiteral("Tag with this name already exists"),
                                           QStringLiteral("Tag has been added")};
        QTest::newRow("pl") << QStringLiteral("pl")
                            << QStringList{QStringLiteral("Pole jest wymagane"),
                                           QStringLiteral("Tag z taką nazwą już istnieje"),
                                           QStringLiteral("Tag został dodany")};
    }

    void add()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, messages);
        // This existing "vip" is the name the second save collides with.
        panel_test::addTag(QStringLiteral("vip"));
        AppHarness h(QStringLiteral("/contacts"));
        // The language is switched before the page is opened, so the page builds its texts in that
        // language.
        TzLanguage::instance().setLanguage(lang);
        auto *page = open<TagAddPageWidget>(h, "tagAddPage");
        QVERIFY(page);
        QCOMPARE(page->appBar()->title(), lang == u"en" ? QStringLiteral("Add tag") : QStringLiteral("Dodaj tag"));
        QCOMPARE(page->heading()->text(), lang == u"en" ? QStringLiteral("New tag") : QStringLiteral("Nowy tag"));
        // QTRY_ is needed because the add screen sets the focus on a later event-loop turn.
        QTRY_VERIFY(page->nameField()->lineEdit()->hasFocus());

        pressSave(page);
        // An empty name fails the local check: the error appears under the field and no snack bar
        // is shown, because runTagSave returns before calling the backend.
        QCOMPARE(page->nameField()->errorText(), messages[0]);
        QVERIFY(snackTexts().isEmpty());

        page->nameField()->setText(QStringLiteral("vip"));
        pressSave(page);
        // A taken name leaves the screen open and shows an error snack bar.
        QCOMPARE(h.route(), QStringLiteral("tagAddPage"));
        QCOMPARE(snackTexts(), QStringList{messages[1]});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().error());

        // The trailing space makes this a different name, and it is stored as typed, untrimmed, as
        // the final tag list shows.
        page->nameField()->setText(QStringLiteral("vip "));
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("contactListPage"));
        QCOMPARE(snackTexts(), (QStringList{messages[1], messages[2]}));
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().accent3());
        QCOMPARE(lastSnack().durationMs, 3000);
        QCOMPARE(ownTagNames(), (QStringList{QStringLiteral("vip"), QStringLiteral("vip ")}));
        // Puts English back, since the later tests compare English texts.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }

    // Edit: the stored name fills the field (caret at its end, no focus) and the
    // heading (cut to 15 characters); an unchanged name saves, another tag's
    // name is refused.
    void edit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("snack");
        // The first row reaches the 15-character heading limit exactly. The second is one
        // character over and is cut with an ellipsis, and it also saves its own unchanged name.
        QTest::newRow("renamed, 15 characters shown whole")
            << QStringLiteral("fifteen chars!!") << QStringLiteral("fifteen chars!!") << QStringLiteral("renamed")
            << QStringLiteral("Tag name changed");
        QTest::newRow("unchanged, 16 characters cut") << QStringLiteral("sixteen chars!!!")
                                                      << QStringLiteral("sixteen chars!!…")
                                                      << QStringLiteral("sixteen chars!!!")
                                                      << QStringLiteral("Tag name changed");
        QTest::newRow("another tag's name") << QStringLiteral("mine") << QStringLiteral("mine")
                                            << QStringLiteral("other") << QStringLiteral("Tag with this name already exists");
    }

    void edit()
    {
        QFETCH(QString, stored);
        QFETCH(QString, heading);
        QFETCH(QString, typed);
        QFETCH(QString, snack);
        panel_test::addTag(QStringLiteral("other"));
        // The edit screen reads which tag to open from the app state, so tagID is set before
        // navigating.
        TzAppState::instance().tagID = int(panel_test::addTag(stored));
        AppHarness h(QStringLiteral("/contacts"));
        auto *page = open<TagEditPageWidget>(h, "tagEditPage");
        QVERIFY(page);
        QCOMPARE(page->appBar()->title(), QStringLiteral("Edit tag"));
        QCOMPARE(page->heading()->text(), heading);
        QCOMPARE(page->nameField()->text(), stored);
        // QTRY_ is needed because the caret is moved on a later turn, after the loaded name fills
        // the field.
        QTRY_COMPARE(page->nameField()->lineEdit()->cursorPosition(), int(stored.size()));
        QVERIFY(!page->nameField()->lineEdit()->hasFocus());
        page->nameField()->setText(typed);
        pressSave(page);
        QCOMPARE(snackTexts(), QStringList{snack});
        // The expected route and tag list are derived from the row's snack text: only the success
        // text means the new name was stored.
        const bool saved = snack == u"Tag name changed";
        QCOMPARE(h.route(), saved ? QStringLiteral("contactListPage") : QStringLiteral("tagEditPage"));
        QStringList expected{QStringLiteral("other"), saved ? typed : stored};
        expected.sort();
        QCOMPARE(ownTagNames(), expected);
    }

    // Opened with no tag: the contact list comes back at once. Opened for a tag
    // that is not there: an empty field headed "tag", and a Save is a refusal,
    // never "saved".
    void editWithoutATag()
    {
        TzAppState::instance().tagID = 0;
        AppHarness h(QStringLiteral("/contacts"));
        pushNamed(QStringLiteral("tagEditPage"));
        // With tagID 0 the load returns to the contact list on its own. The router stack then
        // holds both the edit location and the contact list.
        QTRY_COMPARE(h.route(), QStringLiteral("contactListPage"));
        QCOMPARE(h.router()->stackLocations(), (QStringList{QStringLiteral("/tag/edit"), QStringLiteral("/contacts")}));

        // Adds one million to the ID of a freshly added tag to point at a row that does not exist,
        // so the load ends as Missing and the field stays empty.
        TzAppState::instance().tagID = int(panel_test::addTag(QStringLiteral("gone")) + 1000000);
        auto *page = open<TagEditPageWidget>(h, "tagEditPage");
        QVERIFY(page);
        QCOMPARE(page->heading()->text(), QStringLiteral("tag"));
        QCOMPARE(page->nameField()->text(), QString());
        page->nameField()->setText(QStringLiteral("anything"));
        pressSave(page);
        QCOMPARE(h.route(), QStringLiteral("tagEditPage"));
        // Saving a tag that was not found is reported as a refusal, and the route and the stored
        // tags stay as they were.
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("The tag was not saved: it no longer exists")});
        QCOMPARE(lastSnack().backgroundColor, TessaroTheme::of().error());
        QCOMPARE(ownTagNames(), QStringList{QStringLiteral("gone")});
    }
};

QTEST_MAIN(TagPageTest)
#include "tag_page_test.moc"
