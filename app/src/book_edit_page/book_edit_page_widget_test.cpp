// The edit-book screen as the user meets it, offscreen against the local
// backend: the opening, the Default switch of the default book, Save pressed
// before the book is read, and another account's book.

#include "app_state.h"
#include "backend_rows.h"
#include "book_edit_page/book_edit_page_widget.h"
#include "book_edit_page/book_sharing_tab.h"
#include "components/forms/book/book_save.h"
#include "components/frame/edit_page_frame.h"
#include "screen_pushes.h"
#include "book_screen_tests.h"
#include "test_support.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_switch.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_tabs.h"
#include "tessaro/widgets/tz_text_field.h"

#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(BookEditSaveEnd)

namespace {

// A page for the book, once it has read it.
std::unique_ptr<BookEditPageWidget> openPage(qint64 bookId)
{
    TzAppState::instance().bookID = bookId;
    auto page = std::make_unique<BookEditPageWidget>();
    SignalWaiter loaded(page.get(), &FormPage::loaded);
    if (!loaded.wait())
        qFatal("the edit-book screen did not read book %lld", bookId);
    return page;
}

QString defaultBooks(const QString &uid)
{
    return sqlValue(
        QStringLiteral("select string_agg(name, ',' order by name) from public.book where user_id = '%1' and \"default\"").arg(uid));
}

}  // namespace

class BookEditPageWidgetTest : public QObject
{
    Q_OBJECT

    ScreenPushes m_pushed;

private Q_SLOTS:
    void initTestCase() { startBookTests(); }

    void init()
    {
        freshBookCase(m_pushed);
    }


    // Before the book is read: the starting values and the "book" heading.
    void startingValues()
    {
        BookEditPageWidget page;
        QCOMPARE(page.frame()->title(), QStringLiteral("Edit book"));
        QCOMPARE(page.frame()->headingText(), QStringLiteral("book"));
        QCOMPARE(page.tabs()->count(), 2);
        QCOMPARE(page.tabs()->tabLabel(0), QStringLiteral("Details"));
        QCOMPARE(page.tabs()->tabLabel(1), QStringLiteral("Sharing"));
        QCOMPARE(page.tabs()->currentIndex(), 0);
        QVERIFY(!page.sharedSwitch()->isChecked());
        QVERIFY(page.defaultSwitch()->isChecked());
        QVERIFY(page.defaultSwitch()->isEnabled());
        QVERIFY(page.activeSwitch()->isChecked());
        QVERIFY(page.passwordField()->isHidden());
    }

    // The book read fills the fields; the heading shows the stored name cut to 15
    // characters; the default book's switch is on and cannot be changed.
    void opening_data()
    {
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("the default book") << true;
        QTest::newRow("another book") << false;
    }

    void opening()
    {
        REQUIRE_BACKEND();
        QFETCH(bool, isDefault);
        signUp();
        const qint64 id = addBook(QStringLiteral("A book with a long name"),
                                  QJsonObject{{QStringLiteral("default"), isDefault},
                                              {QStringLiteral("shared"), true},
                                              {QStringLiteral("password"), QStringLiteral("pw")},
                                              {QStringLiteral("description"), QStringLiteral("about")}});
        const auto page = openPage(id);
        QCOMPARE(page->loadState(), BookEditPageWidget::LoadState::Loaded);
        QCOMPARE(page->frame()->headingText(), QStringLiteral("A book with a l…"));
        QCOMPARE(page->nameField()->text(), QStringLiteral("A book with a long name"));
        QCOMPARE(page->descriptionField()->text(), QStringLiteral("about"));
        QVERIFY(page->sharedSwitch()->isChecked());
        QVERIFY(!page->passwordField()->isHidden());
        QCOMPARE(page->passwordField()->text(), book_save::passwordMarker());
        QCOMPARE(page->defaultSwitch()->isChecked(), isDefault);
        QCOMPARE(page->defaultSwitch()->isEnabled(), !isDefault);
        if (isDefault) {
            page->defaultSwitch()->click();
            QVERIFY(page->defaultSwitch()->isChecked());
            QVERIFY(page->model()->defaultSwitchValue);
        }
    }

    // The marker stands for the stored password: the first edit replaces it whole,
    // and the eye is offered only once the field holds the user's own text.
    void markerIsReplacedWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stored");  // the password the book then opens with, "-" for none
        QTest::newRow("a letter typed after it") << QStringLiteral("append") << QStringLiteral("x");
        QTest::newRow("a letter typed before it") << QStringLiteral("prepend") << QStringLiteral("y");
        QTest::newRow("one character deleted") << QStringLiteral("backspace") << QStringLiteral("-");
        QTest::newRow("pasted into the middle") << QStringLiteral("paste") << QStringLiteral("pass");
        QTest::newRow("all selected and typed over") << QStringLiteral("overtype") << QStringLiteral("new");
    }

    void markerIsReplacedWhole()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(QString, how);
        QFETCH(QString, stored);
        signUp();
        const qint64 id = addBook(QStringLiteral("locked"), QJsonObject{{QStringLiteral("shared"), true},
                                                                        {QStringLiteral("password"), QStringLiteral("old")}});
        const auto page = openPage(id);
        page->show();
        TzTextField *field = page->passwordField();
        QLineEdit *edit = field->lineEdit();
        QCOMPARE(field->text(), book_save::passwordMarker());
        QVERIFY(field->isObscured());
        QVERIFY(field->eyeButton()->isHidden());
        edit->setFocus();
        if (how == u"append") {
            edit->end(false);
            QTest::keyClicks(edit, QStringLiteral("x"));
        } else if (how == u"prepend") {
            edit->home(false);
            QTest::keyClicks(edit, QStringLiteral("y"));
        } else if (how == u"backspace") {
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (how == u"paste") {
            edit->setCursorPosition(4);
            edit->insert(QStringLiteral("pass"));
        } else {
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("new"));
        }
        QCOMPARE(field->text(), stored == u"-" ? QString() : stored);
        QVERIFY(!field->eyeButton()->isHidden());
        QVERIFY(field->isObscured());
        // Later edits are the user's own text.
        if (stored != u"-") {
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, stored.right(1));
            QCOMPARE(field->text(), stored);
        }
        QVERIFY(pressSave(page.get()));
        QCOMPARE(page->lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        if (stored == u"-") {
            QCOMPARE(sqlValue(QStringLiteral("select coalesce(password, '') from public.book where id = %1").arg(id)),
                     QString());
        } else {
            QVERIFY(verifyBookPassword(id, stored));
            QVERIFY(!verifyBookPassword(id, book_save::passwordMarker() + stored));
        }
    }

    // A book without a password has no marker: the field is the user's at once.
    void noMarkerWithoutAPassword()
    {
        REQUIRE_BACKEND();
        signUp();
        const auto page = openPage(addBook(QStringLiteral("open"), QJsonObject{{QStringLiteral("shared"), true}}));
        page->show();
        QVERIFY(page->passwordField()->text().isEmpty());
        QVERIFY(!page->passwordField()->eyeButton()->isHidden());
        QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("ab"));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("ab"));
    }

    // A book whose id does not fit 32 bits (or a double) is read, listed with its
    // share, and saved as itself.
    void bigBookId_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }

    void bigBookId()
    {
        REQUIRE_BACKEND_SQL();
        QFETCH(int, bits);
        const Account reader = signUp();
        signUp();
        const qint64 id = moveToBigId(
            QStringLiteral("book"), addBook(QStringLiteral("far"), QJsonObject{{QStringLiteral("shared"), true}}), bits);
        shareWith(id, reader.uid);
        TzAppState::instance().bookID = id;
        BookEditPageWidget page;
        SignalWaiter loaded(&page, &FormPage::loaded);
        SignalWaiter shares(page.sharingTab(), &BookSharingTab::sharesLoaded);
        QVERIFY(loaded.wait() && shares.wait());
        QCOMPARE(page.nameField()->text(), QStringLiteral("far"));
        QCOMPARE(page.sharingTab()->lines().size(), 1);
        page.descriptionField()->setText(QStringLiteral("kept"));
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        QCOMPARE(sqlValue(QStringLiteral("select description from public.book where id = %1").arg(id)),
                 QStringLiteral("kept"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.book_share where book_id = %1").arg(id)),
                 QStringLiteral("1"));
    }

    // Save pressed before the book is read waits for it: the starting values
    // (Default on, Shared off) are never written, so no other book loses its flag
    // and no share is removed; the form then holds the book as read, so nothing
    // is written at all.
    void saveBeforeTheBookIsRead()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        const Account reader = signUp();
        signIn(me);
        addBook(QStringLiteral("first"), QJsonObject{{QStringLiteral("default"), true}});
        const qint64 id = addBook(QStringLiteral("second"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(id, reader.uid);
        TzAppState::instance().bookID = id;
        BookEditPageWidget page;
        QCOMPARE(page.loadState(), BookEditPageWidget::LoadState::Loading);
        page.tabs()->setCurrentIndex(1);
        QVERIFY(pressSave(&page));
        QCOMPARE(page.tabs()->currentIndex(), 0);
        QCOMPARE(page.lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Unchanged));
        QCOMPARE(defaultBooks(me.uid), QStringLiteral("first"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.book_share where book_id = %1").arg(id)),
                 QStringLiteral("1"));
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("Nothing to save: no field was changed.")});
    }

    // Text typed before the book is read stays in its field, and a Save pressed
    // then writes it beside the fields the read filled in: the read replaces
    // neither. A field typed into and emptied again takes the stored text.
    void typedBeforeTheBookIsRead()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        signIn(me);
        const qint64 id = addBook(QStringLiteral("stored"),
                                  QJsonObject{{QStringLiteral("description"), QStringLiteral("stored words")}});
        TzAppState::instance().bookID = id;
        BookEditPageWidget page;
        QCOMPARE(page.loadState(), BookEditPageWidget::LoadState::Loading);
        QTest::keyClicks(page.nameField()->lineEdit(), QStringLiteral("typed name"));
        QTest::keyClicks(page.descriptionField()->lineEdit(), QStringLiteral("x"));
        QTest::keyClick(page.descriptionField()->lineEdit(), Qt::Key_Backspace);
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        QCOMPARE(page.nameField()->text(), QStringLiteral("typed name"));
        QCOMPARE(page.descriptionField()->text(), QStringLiteral("stored words"));
        QCOMPARE(sqlValue(QStringLiteral("select name || '/' || description from public.book where id = %1").arg(id)),
                 QStringLiteral("typed name/stored words"));
    }

    // A switch set before the book is read keeps the user's value, and a Save
    // pressed then writes it: the read replaces none of them. Only the default
    // book's Default stays on: that book keeps its flag until another takes it.
    void switchSetBeforeTheBookIsRead_data()
    {
        QTest::addColumn<QString>("switchName");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("bookIsDefault");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<BookEditSaveEnd>("end");
        QTest::newRow("Active turned off") << QStringLiteral("activeSwitch") << QStringLiteral("active") << false
                                           << false << QStringLiteral("false") << BookEditSaveEnd::Saved;
        QTest::newRow("Default turned on") << QStringLiteral("defaultSwitch") << QStringLiteral("\"default\"")
                                           << false << true << QStringLiteral("true") << BookEditSaveEnd::Saved;
        // The read puts the flag back on: nothing is left to write.
        QTest::newRow("Default turned off on the default book")
            << QStringLiteral("defaultSwitch") << QStringLiteral("\"default\"") << true << false
            << QStringLiteral("true") << BookEditSaveEnd::Unchanged;
    }
    void switchSetBeforeTheBookIsRead()
    {
        QFETCH(QString, switchName);
        QFETCH(QString, column);
        QFETCH(bool, bookIsDefault);
        QFETCH(bool, set);
        QFETCH(QString, stored);
        QFETCH(BookEditSaveEnd, end);
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        signIn(me);
        if (!bookIsDefault)
            addBook(QStringLiteral("first"), QJsonObject{{QStringLiteral("default"), true}});
        const qint64 id = addBook(QStringLiteral("stored"), QJsonObject{{QStringLiteral("default"), bookIsDefault}});
        TzAppState::instance().bookID = id;
        BookEditPageWidget page;
        QCOMPARE(page.loadState(), BookEditPageWidget::LoadState::Loading);
        TzSwitch *control = page.findChild<TzSwitch *>(switchName);
        QVERIFY(control);
        // A switch that already shows the value is switched away and back.
        if (control->isChecked() == set)
            control->setChecked(!set);
        control->setChecked(set);
        QVERIFY(pressSave(&page));
        QCOMPARE(page.lastSaveEnd(), std::optional<BookEditSaveEnd>(end));
        QCOMPARE(control->isChecked(), stored == u"true");
        QCOMPARE(control->isEnabled(), !bookIsDefault);
        QCOMPARE(sqlValue(QStringLiteral("select %1::text from public.book where id = %2").arg(column).arg(id)), stored);
    }

    // A password typed before the book is read stays in its field: the stored
    // marker does not replace it, and Save writes it as a new password.
    void passwordTypedBeforeTheBookIsRead()
    {
        REQUIRE_BACKEND();
        signUp();
        const qint64 id = addBook(QStringLiteral("stored"), QJsonObject{{QStringLiteral("shared"), true},
                                                                       {QStringLiteral("password"), QStringLiteral("old-secret")}});
        TzAppState::instance().bookID = id;
        BookEditPageWidget page;
        QTest::keyClicks(page.passwordField()->lineEdit(), QStringLiteral("new-secret"));
        SignalWaiter loaded(&page, &FormPage::loaded);
        QVERIFY(loaded.wait());
        QCOMPARE(page.passwordField()->text(), QStringLiteral("new-secret"));
        QVERIFY(page.model()->values().passwordChanged());
    }

    // The screen closed while Save waits for a read (the opening's, or the name
    // check's): once the backend has answered, the save has ended without a
    // write, a push or a snack bar.
    void closedWhileSaveWaits_data()
    {
        QTest::addColumn<bool>("bookRead");
        QTest::newRow("during the opening read") << false;
        QTest::newRow("during the name check") << true;
    }
    void closedWhileSaveWaits()
    {
        QFETCH(bool, bookRead);
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        signIn(me);
        const qint64 id = addBook(QStringLiteral("kept"));
        std::unique_ptr<BookEditPageWidget> page;
        if (bookRead) {
            page = openPage(id);
        } else {
            TzAppState::instance().bookID = id;
            page = std::make_unique<BookEditPageWidget>();
        }
        page->nameField()->setText(QStringLiteral("renamed"));
        QCoro::Task<std::optional<BookEditSaveResult>> saving = page->startSave();
        // The read is on its way: nothing has answered before the event loop runs.
        QVERIFY(!saving.isReady());
        page.reset();
        QVERIFY(waitUntil([&] { return saving.isReady(); }));
        // A later read of the same book has answered too, so the first one has.
        const auto after = QCoro::waitFor(book_save::booksNamed(me.uid, QStringLiteral("none of them")));
        QVERIFY(bool(after));
        QCOMPARE(sqlValue(QStringLiteral("select name from public.book where id = %1").arg(id)), QStringLiteral("kept"));
        QVERIFY(m_pushed.routes().isEmpty());
        QVERIFY(snackTexts().isEmpty());
    }

    // Another account's book opens like no book: the contact list is pushed and
    // Save writes nothing.
    void bookOfAnotherAccount()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        signUp();
        const qint64 theirs = addBook(QStringLiteral("theirs"), QJsonObject{{QStringLiteral("shared"), true}});
        shareWith(theirs, me.uid);
        signIn(me);
        const auto page = openPage(theirs);
        QCOMPARE(page->loadState(), BookEditPageWidget::LoadState::NoBook);
        QCOMPARE(m_pushed.routes(), QStringList{QStringLiteral("contactListPage")});
        QVERIFY(pressSave(page.get()));
        QVERIFY(!page->lastSaveEnd());
        QCOMPARE(sqlValue(QStringLiteral("select format('%s %s', name, shared) from public.book where id = %1").arg(theirs)),
                 QStringLiteral("theirs t"));
        QVERIFY(snackTexts().isEmpty());
    }

    // Save of a changed book from the screen: Shared off hides the password and
    // removes the named shares; the password field untouched keeps the password.
    void savesSharedOff()
    {
        REQUIRE_BACKEND_SQL();
        const Account me = signUp();
        const Account reader = signUp();
        signIn(me);
        const qint64 id = addBook(QStringLiteral("team"), QJsonObject{{QStringLiteral("shared"), true},
                                                                     {QStringLiteral("password"), QStringLiteral("pw")}});
        shareWith(id, reader.uid);
        const auto page = openPage(id);
        page->descriptionField()->setText(QStringLiteral("now private"));
        page->sharedSwitch()->click();
        QVERIFY(page->passwordField()->isHidden());
        QVERIFY(pressSave(page.get()));
        QCOMPARE(page->lastSaveEnd(), std::optional<BookEditSaveEnd>(BookEditSaveEnd::Saved));
        QCOMPARE(sqlValue(QStringLiteral("select format('%s %s', description, shared) from public.book where id = %1").arg(id)),
                 QStringLiteral("now private f"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from public.book_share where book_id = %1").arg(id)),
                 QStringLiteral("0"));
        QCOMPARE(sqlValue(QStringLiteral("select count(*) from private.book_secret where book_id = %1").arg(id)),
                 QStringLiteral("1"));
    }

    // The texts follow a change of language, the tabs' labels included.
    void followsTheLanguage()
    {
        BookEditPageWidget page;
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        QCOMPARE(page.frame()->title(), QStringLiteral("Edycja książki"));
        QCOMPARE(page.tabs()->tabLabel(0), QStringLiteral("Szczegóły"));
        QCOMPARE(page.tabs()->tabLabel(1), QStringLiteral("Udostępnianie"));
        QCOMPARE(page.defaultSwitch()->caption(), QStringLiteral("Domyślna"));
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        QCOMPARE(page.tabs()->tabLabel(1), QStringLiteral("Sharing"));
    }

    // Back from the permissions screen or a removal, the screen opens on Sharing.
    void opensOnSharingWhenAsked()
    {
        TzAppState::instance().bookEditOpensOnSharing = true;
        BookEditPageWidget page;
        QCOMPARE(page.tabs()->currentIndex(), 1);
        QVERIFY(!TzAppState::instance().bookEditOpensOnSharing);
        BookEditPageWidget next;
        QCOMPARE(next.tabs()->currentIndex(), 0);
    }
};

QTEST_MAIN(BookEditPageWidgetTest)
#include "book_edit_page_widget_test.moc"
