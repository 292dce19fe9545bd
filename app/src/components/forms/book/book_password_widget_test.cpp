/*
 * Exercises the book-password prompt against a running local backend. initTestCase signs up a
 * viewer and a second account, adds one book whose password goes through the application and one
 * whose password is written straight into the table, gives each a contact, shares both with the
 * viewer and signs in as the viewer. Every prompt test first sets TzAppState.passwordBookID,
 * because that is the book the prompt checks. Routes pushed during a test land in `pushed` through
 * the screen-pusher hook, and init empties it and resets the selection, so each test can assert
 * that nothing was pushed or selected.
 */
#include "app_state.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend_rows.h"
#include "components/forms/book/book_password_model.h"
#include "components/forms/book/book_password_widget.h"
#include "components/forms/book/list_selection.h"
#include "components/flow/screen_navigation.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "tessaro/widgets/tz_text_field.h"
#include "test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>

using namespace testsupport;

namespace {

// Routes handed to the screen pusher set in initTestCase, in call order; init clears it so each
// test sees only its own pushes.
QStringList pushed;

// Clicks the middle of the widget. A failing QVERIFY here returns from this helper only, but QTest
// still records the failure against the running test.
void tap(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Types the password, presses Ok and waits until the check has ended.
void submit(BookPasswordWidget &prompt, const QString &password)
{
    prompt.passwordField()->setText(password);
    tap(prompt.okButton());
    // Waits for the Ok button's loading state to end rather than for a fixed time, since the check
    // is a round trip to the backend.
    QVERIFY(waitUntil([&] { return !prompt.okButton()->isLoading(); }));
}

// Whether the signed-in user's contact_list_view rows include any contact of bookId, which is what
// the backend lets the viewer read whatever the prompt shows. A failed query stops the run with
// qFatal instead of counting as not visible, which would let a locked-book check pass without the
// backend having answered.
bool contactsOfBookVisible(qint64 bookId)
{
    auto rows = QCoro::waitFor(ContactListViewTable().queryRows([](PostgrestQuery q) {
        return eqOrNull(q, QStringLiteral("user_id"), QJsonValue(currentUserUid()));
    }));
    if (!rows)
        qFatal("contact query failed: %s", qPrintable(rows.error().toString()));
    for (const auto &row : *rows)
        if (row.data().value(QStringLiteral("book_id")).toInteger() == bookId)
            return true;
    return false;
}

}  // namespace

class BookPasswordWidgetTest : public QObject
{
    Q_OBJECT

    Account m_viewer;
    // The book whose password was written through the application; 0 until initTestCase sets it.
    qint64 m_hashed = 0;
    // The book whose password is stored as typed, set by the SQL below.
    qint64 m_legacy = 0;

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test of the class, so without the backend nothing
        // below runs.
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        // Screen navigation is replaced by a recorder, so no real page opens and pushes can be
        // compared.
        setScreenPusherForTesting([](const QString &route) { pushed << route; });
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        m_viewer = signUp();
        // The books below are added after this sign-up and before signIn(m_viewer), so the viewer
        // is not the account that added them.
        signUp();  // the owner
        const QJsonObject shared{{QStringLiteral("shared"), true}};
        QJsonObject hashed = shared;
        hashed.insert(QStringLiteral("password"), QStringLiteral("Open Sesame"));
        m_hashed = addBook(QStringLiteral("protected"), hashed);
        addContact(m_hashed);
        m_legacy = addBook(QStringLiteral("legacy"), shared);
        addContact(m_legacy);
        // Both books are shared with the viewer by name, each still behind its password.
        shareWith(m_hashed, m_viewer.uid);
        shareWith(m_legacy, m_viewer.uid);
        // An older version stored the password as typed; the trigger that hashes
        // what the application writes is bypassed to recreate that state.
        if (!runSql(QStringLiteral("set session_replication_role = replica; "
                                            "update public.book set password = 'legacy Pw' where id = %1")
                                 .arg(m_legacy)))
            QSKIP("DATABASE_URL is needed to store a legacy password.");
        // Every test runs as the viewer, for whom both books are shared, have a password and are
        // not yet unlocked.
        signIn(m_viewer);
    }

    void init()
    {
        pushed.clear();
        // Each test starts from "All contacts", which wrongPasswords compares listName against.
        applySelection(TzAppState::instance(), allContactsSelection());
    }

    void startsEmptyAndHidden()
    {
        TzAppState::instance().passwordBookID = m_hashed;
        BookPasswordWidget prompt;
        // 350 by 170 is the fixed size the prompt is expected to take.
        QCOMPARE(prompt.size(), QSize(350, 170));
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Enter book password"));
        QVERIFY(prompt.passwordField()->text().isEmpty());
        QVERIFY(prompt.passwordField()->isObscured());
        QVERIFY(!prompt.passwordField()->lineEdit()->hasFocus());
        // passwordCorrect starts true, so the title shows the request rather than the error line.
        QVERIFY(prompt.model().passwordCorrect);
        QCOMPARE(prompt.okButton()->shownText(), QStringLiteral("Ok"));
        QCOMPARE(prompt.cancelButton()->shownText(), QStringLiteral("Cancel"));
        // The eye shows the text and hides it again; a new prompt starts hidden.
        tap(prompt.passwordField()->eyeButton());
        // The toggle is checked both on the field and on the model's passwordVisibility.
        QVERIFY(waitUntil([&] { return !prompt.passwordField()->isObscured(); }));
        QVERIFY(prompt.model().passwordVisibility);
        tap(prompt.passwordField()->eyeButton());
        QVERIFY(waitUntil([&] { return prompt.passwordField()->isObscured(); }));
        // The third tap leaves this prompt showing its text, so the new prompt below proves the
        // visibility is not carried over to another prompt.
        tap(prompt.passwordField()->eyeButton());
        BookPasswordWidget next;
        QVERIFY(next.passwordField()->isObscured());
    }

    // Wrong passwords, however close: the title turns into the error line, the text
    // stays, nothing is unlocked or selected, and the contacts stay out of reach.
    void wrongPasswords_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("typed");
        // Each row is one small change from the right password, plus an empty entry, for both ways
        // the password is stored.
        QTest::newRow("hashed, other letter case") << false << QStringLiteral("open sesame");
        QTest::newRow("hashed, trailing blank") << false << QStringLiteral("Open Sesame ");
        QTest::newRow("hashed, empty") << false << QString();
        QTest::newRow("legacy, other letter case") << true << QStringLiteral("legacy pw");
        QTest::newRow("legacy, leading blank") << true << QStringLiteral(" legacy Pw");
        QTest::newRow("legacy, empty") << true << QString();
    }

    void wrongPasswords()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, typed);
        const qint64 book = legacy ? m_legacy : m_hashed;
        auto &state = TzAppState::instance();
        state.passwordBookID = book;
        // Copied before the check, so any book added to the unlocked list shows up in the
        // comparison below.
        const auto unlockedBefore = state.sharedBooks;
        BookPasswordWidget prompt;
        submit(prompt, typed);
        QVERIFY(!prompt.model().passwordCorrect);
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Password is incorrect"));
        // The error line's colour is compared as an exact ARGB value.
        QCOMPARE(prompt.titleLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFEE4444));
        // The typed text is left in the field for correction.
        QCOMPARE(prompt.passwordField()->text(), typed);
        QCOMPARE(state.sharedBooks, unlockedBefore);
        QCOMPARE(state.listName, QStringLiteral("All contacts"));
        QVERIFY(pushed.isEmpty());
        // Exactly one book row was fetched, so the refusal comes from the password and not from a
        // missing book, unlike bookGone where the rows are empty.
        QVERIFY(prompt.model().bookRows && prompt.model().bookRows->size() == 1);
        // Only meaningful while the book is still locked in this run: once sharedBooks holds it,
        // the backend hands its contacts over whatever was typed now.
        if (!state.sharedBooks.contains(book))
            QVERIFY(!contactsOfBookVisible(book));
    }

    // The right password, also after a wrong one: the whole book is selected as
    // shared under its name, recorded as unlocked, the contact list is pushed and
    // the backend hands over the book's contacts from now on.
    void rightPassword_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::newRow("stored hashed") << false << QStringLiteral("Open Sesame") << QStringLiteral("protected");
        QTest::newRow("stored as typed") << true << QStringLiteral("legacy Pw") << QStringLiteral("legacy");
    }

    void rightPassword()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, password);
        QFETCH(QString, name);
        const qint64 book = legacy ? m_legacy : m_hashed;
        auto &state = TzAppState::instance();
        state.passwordBookID = book;
        // Before unlocking, the backend hides the book's contacts, so the final check shows a real
        // change.
        QVERIFY(!contactsOfBookVisible(book));
        // A dialog without a window; accepted is spied to show that the right password closes it
        // as accepted.
        BookPasswordDialog dialog(nullptr);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.open();
        BookPasswordWidget &prompt = *dialog.prompt();
        // A wrong try comes first, so success is also shown after the error line.
        submit(prompt, password + QStringLiteral("x"));
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Password is incorrect"));
        submit(prompt, password);
        // The expected value is what unlockedBookSelection(book, name) builds: the whole book,
        // shared, titled with the book's name.
        QCOMPARE(currentSelection(state), (ListSelection{book, 0, 0, false, name, true}));
        QVERIFY(state.sharedBooks.contains(book));
        // Exactly one push, of the contact list.
        QCOMPARE(pushed, QStringList{QStringLiteral("contactListPage")});
        QCOMPARE(accepted.size(), 1);
        QVERIFY(contactsOfBookVisible(book));
        // From now on the book is no longer locked for the panel.
        QVERIFY(!isBookLocked(QString(8, QChar(0x2022)), book, state.sharedBooks));
    }

    void enterInTheFieldSubmits()
    {
        auto &state = TzAppState::instance();
        state.passwordBookID = m_hashed;
        BookPasswordDialog dialog(nullptr);
        dialog.open();
        BookPasswordWidget &prompt = *dialog.prompt();
        QLineEdit *edit = prompt.passwordField()->lineEdit();
        prompt.passwordField()->setText(QStringLiteral("not it"));
        // Return here and keypad Enter below both submit from the field.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return prompt.titleLabel()->text() == QStringLiteral("Password is incorrect"); }));
        // The title changes before the check has fully ended; waiting for the button too keeps the
        // second Enter from arriving while the first check is still loading.
        QVERIFY(waitUntil([&] { return !prompt.okButton()->isLoading(); }));
        prompt.passwordField()->setText(QStringLiteral("Open Sesame"));
        QTest::keyClick(edit, Qt::Key_Enter);
        QVERIFY(waitUntil([] { return pushed == QStringList{QStringLiteral("contactListPage")}; }));
        // listBookID shows the hashed book was selected by the Enter-driven check.
        QCOMPARE(TzAppState::instance().listBookID, m_hashed);
    }

    void cancelChangesNothing()
    {
        auto &state = TzAppState::instance();
        state.passwordBookID = m_hashed;
        const auto unlockedBefore = state.sharedBooks;
        const ListSelection before = currentSelection(state);
        BookPasswordDialog dialog(nullptr);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.open();
        dialog.prompt()->passwordField()->setText(QStringLiteral("Open Sesame"));
        // The right password is typed but never submitted, so cancelling must leave it unused.
        tap(dialog.prompt()->cancelButton());
        QVERIFY(waitUntil([&] { return rejected.size() == 1; }));
        QCOMPARE(state.sharedBooks, unlockedBefore);
        QCOMPARE(currentSelection(state), before);
        QVERIFY(pushed.isEmpty());
    }

    // A tap on the barrier outside the prompt closes it; one inside it does not.
    void tapOutsideCloses()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The dialog takes the shown window as its parent, so the barrier lies over it.
        BookPasswordDialog dialog(&window);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Point (5, 5) in the prompt's own coordinates is inside the prompt, so the dialog stays
        // open.
        QTest::mouseClick(dialog.prompt(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(rejected.size(), 0);
        // Point (3, 3) on the dialog is a corner of the barrier, away from the centred prompt.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(rejected.size(), 1);
    }

    // A book removed meanwhile: nothing changes and the prompt stays for another try.
    void bookGone()
    {
        auto &state = TzAppState::instance();
        // An id a million past a book just added, used as a book that is no longer there.
        state.passwordBookID = m_hashed + 1000000;
        BookPasswordWidget prompt;
        submit(prompt, QStringLiteral("Open Sesame"));
        // Unlike a wrong password, passwordCorrect stays true and the title keeps asking.
        QVERIFY(prompt.model().passwordCorrect);
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Enter book password"));
        // bookRows is set but empty: the lookup ran and found no book.
        QVERIFY(prompt.model().bookRows && prompt.model().bookRows->isEmpty());
        QVERIFY(pushed.isEmpty());
    }

    // The check run without a prompt: a right password closed over before the
    // backend answered unlocks and selects nothing and pushes nothing.
    void closedDuringTheCheck_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }

    void closedDuringTheCheck()
    {
        QFETCH(bool, rightPassword);
        auto &state = TzAppState::instance();
        const auto unlockedBefore = state.sharedBooks;
        const ListSelection before = currentSelection(state);
        // PageGuard watches this QObject; resetting it below is the prompt going away while the
        // check runs.
        auto prompt = std::make_unique<QObject>();
        QCoro::Task<BookUnlockResult> checking = unlockBook(
            PageGuard(prompt.get()), m_hashed, rightPassword ? QStringLiteral("Open Sesame") : QStringLiteral("no"));
        // The check is still waiting for the backend here, so the object is destroyed before the
        // answer.
        QVERIFY(!checking.isReady());
        prompt.reset();
        QVERIFY(waitUntil([&] { return checking.isReady(); }));
        // Both rows end Gone: even a right password unlocks nothing once the guarded object is
        // gone.
        QCOMPARE(QCoro::waitFor(std::move(checking)).end, BookUnlockEnd::Gone);
        QCOMPARE(state.sharedBooks, unlockedBefore);
        QCOMPARE(currentSelection(state), before);
        QVERIFY(pushed.isEmpty());
    }

    // How the prompt over a page ended: closed without the password, or the page
    // gone meanwhile.
    void promptEnds()
    {
        TzAppState::instance().passwordBookID = m_hashed;
        auto page = std::make_unique<QWidget>();
        // The page has no parent, so it is its own window, and the dialog is looked up among its
        // children.
        QCoro::Task<BookPasswordEnd> cancelled = showBookPasswordDialog(PageGuard(page.get()));
        BookPasswordDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = page->findChild<BookPasswordDialog *>()) != nullptr; }));
        tap(dialog->prompt()->cancelButton());
        QVERIFY(waitUntil([&] { return cancelled.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(cancelled)), BookPasswordEnd::Cancelled);

        QCoro::Task<BookPasswordEnd> gone = showBookPasswordDialog(PageGuard(page.get()));
        // The second prompt is still open when the page is destroyed.
        QVERIFY(!gone.isReady());
        page.reset();
        QVERIFY(waitUntil([&] { return gone.isReady(); }));
        QCOMPARE(QCoro::waitFor(std::move(gone)), BookPasswordEnd::Gone);
        QVERIFY(pushed.isEmpty());
    }

    void textsInPolish()
    {
        // The language is switched before the prompt is built, so its texts come out in Polish.
        TzLanguage::instance().setLanguage(QStringLiteral("pl"));
        TzAppState::instance().passwordBookID = m_hashed;
        BookPasswordWidget prompt;
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Podaj hasło do książki"));
        QCOMPARE(prompt.passwordField()->label(), QStringLiteral("Hasło"));
        QCOMPARE(prompt.cancelButton()->shownText(), QStringLiteral("Anuluj"));
        submit(prompt, QStringLiteral("nope"));
        QCOMPARE(prompt.titleLabel()->text(), QStringLiteral("Podane hasło jest błędne"));
        // English is restored, the language the other tests compare against.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order.
QTEST_MAIN(BookPasswordWidgetTest)
#include "book_password_widget_test.moc"
