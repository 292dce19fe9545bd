// The add-book screen as the user meets it, offscreen against the local backend:
// the fields and switches, the password field following Shared, and Save.

#include "book_add_page/book_add_page_widget.h"
#include "backend_rows.h"
#include "components/forms/book/book_save.h"
#include "components/frame/edit_page_frame.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"

#include <QApplication>
#include <QTest>

using namespace testsupport;

namespace {

QString ownBookValue(const QString &uid, const QString &name, const QString &column)
{
    return sqlValue(QStringLiteral("select %1 from public.book where user_id = '%2' and name = '%3'").arg(column, uid, name));
}

}  // namespace

class BookAddPageWidgetTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;

private Q_SLOTS:
    void initTestCase() { startBookTests(); }

    void init()
    {
        freshBookCase(m_pushed);
    }


    // What the screen shows when it opens; the name field has the focus.
    void opening()
    {
        BookAddPageWidget page;
        page.resize(800, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::setActiveWindow(&page);
        QCOMPARE(page.frame()->title(), QStringLiteral("Add book"));
        QCOMPARE(page.frame()->headingText(), QStringLiteral("New book"));
        QCOMPARE(page.nameField()->label(), QStringLiteral("Name"));
        QCOMPARE(page.frame()->mainButton()->text(), QStringLiteral("Save"));
        QVERIFY(!page.sharedSwitch()->isChecked());
        QVERIFY(!page.defaultSwitch()->isChecked());
        QVERIFY(page.activeSwitch()->isChecked());
        QVERIFY(page.passwordField()->isHidden());
        QVERIFY(waitUntil([&] { return page.nameField()->lineEdit()->hasFocus(); }));
    }

    // Shared shows the password field; hidden again, it keeps its text. The eye
    // shows and hides the text; Tab reaches it, a click leaves the focus in place.
    void passwordFollowsShared()
    {
        BookAddPageWidget page;
        page.sharedSwitch()->click();
        QVERIFY(page.model()->sharedSwitchValue);
        QVERIFY(!page.passwordField()->isHidden());
        page.passwordField()->setText(QStringLiteral("secret"));
        QVERIFY(page.passwordField()->isObscured());
        QCOMPARE(page.passwordField()->eyeButton()->focusPolicy(), Qt::TabFocus);
        page.passwordField()->eyeButton()->click();
        QVERIFY(waitUntil([&] { return !page.passwordField()->isObscured(); }));
        page.passwordField()->eyeButton()->click();
        QVERIFY(waitUntil([&] { return page.passwordField()->isObscured(); }));
        page.sharedSwitch()->click();
        QVERIFY(page.passwordField()->isHidden());
        QCOMPARE(page.values().password, QStringLiteral("secret"));
        QVERIFY(!page.values().shared);
    }

    // An empty name is refused under the field and nothing is sent.
    void emptyName()
    {
        REQUIRE_BACKEND();
        const Account me = signUp();
        BookAddPageWidget page;
        QVERIFY(pressSave(&page));
        QCOMPARE(page.nameField()->errorText(), QStringLiteral("Field is required"));
        QVERIFY(!page.lastSaveEnd());
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.book where user_id = '%1'").arg(me.uid)),
                 QStringLiteral("0"));
        QVERIFY(m_pushed.routes().isEmpty());
    }

    // Save with Default on: the new book is the user's only default book, stored
    // with a hidden password kept as a hash; the contact list opens with the
    // success snack bar.
    void saves()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        addBook(QStringLiteral("old"), QJsonObject{{QStringLiteral("default"), true}});
        BookAddPageWidget page;
        page.nameField()->setText(QStringLiteral("Work"));
        page.sharedSwitch()->click();
        page.passwordField()->setText(QStringLiteral("pw"));
        page.sharedSwitch()->click();
        page.defaultSwitch()->click();
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<BookAddEnd>(BookAddEnd::Saved));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Book has been added")});
        QCOMPARE(sqlValue(QStringLiteral("select string_agg(name, ',') from public.book where user_id = '%1' and \"default\"")
                              .arg(me.uid)),
                 QStringLiteral("Work"));
        QCOMPARE(ownBookValue(me.uid, QStringLiteral("Work"), QStringLiteral("password")), book_save::passwordMarker());
        QCOMPARE(ownBookValue(me.uid, QStringLiteral("Work"), QStringLiteral("shared")), QStringLiteral("f"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from private.book_secret s join public.book b on b.id = s.book_id "
                                         "where b.user_id = '%1' and s.hash <> 'pw'")
                              .arg(me.uid)),
                 QStringLiteral("1"));
    }

    // A name of another own book: the snack bar, the screen stays with its values.
    void nameTaken()
    {
        REQUIRE_BACKEND();
        signUp();
        addBook(QStringLiteral("Work"));
        BookAddPageWidget page;
        page.nameField()->setText(QStringLiteral("Work"));
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<BookAddEnd>(BookAddEnd::NameTaken));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("book with this name already exists")});
        QVERIFY(m_pushed.routes().isEmpty());
        QCOMPARE(page.nameField()->text(), QStringLiteral("Work"));
    }
};

QTEST_MAIN(BookAddPageWidgetTest)
#include "book_add_page_widget_test.moc"
