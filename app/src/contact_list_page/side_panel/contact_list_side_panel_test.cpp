/*
 * Runs the side panel against a running local backend with two accounts: the owner, whose books,
 * groups, tags and shares setUpOwner makes once, and a viewer on another domain who receives some
 * of them by name and by domain. Each test builds a panel in the column or the drawer form, waits
 * until its data is idle, then finds widgets by object name to check order, cut names and
 * spinners, and taps them to check what lands in TzAppState and in the list of pushed routes.
 * Tests run in the order declared and share the backend, so books added by one test are seen by
 * the tests after it. Tests that sign in as the viewer sign the owner in again at their end.
 */
#include "app_state.h"
#include "backend/supabase/supa_tessaro.h"
#include "backend_rows.h"
#include "components/forms/book/book_password_widget.h"
#include "components/flow/screen_navigation.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "contact_list_page/side_panel/side_panel_items.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/widgets/auto_size_text.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace testsupport;

namespace {

// Ids of what the owner's setup made.
struct OwnerData
{
    qint64 defaultBook = 0, alpha = 0, longName = 0, emptyBook = 0;
    qint64 alphaGroup = 0, alphaGroup2 = 0, tag = 0, longTag = 0;
    qint64 named = 0, namedGroup = 0, protectedBook = 0, protectedGroup = 0, unshared = 0;
    qint64 domainBook = 0, domainGroup = 0, otherDomain = 0, emptyPassword = 0;
};

// Routes the panel pushed, in order; the pusher set in initTestCase appends to it and init clears
// it, so each test compares only the pushes it caused.
QStringList pushed;

// The first descendant with that object name, or nullptr; the tests use nullptr to tell that an
// entry's block is gone after a removal.
QWidget *block(QWidget *panel, const QString &name) { return panel->findChild<QWidget *>(name); }

// A book block holds its own row, named "entry", and its group rows; this returns the book's row,
// or nullptr when the block itself is missing.
PanelRow *entryOf(QWidget *panel, const QString &blockName)
{
    QWidget *b = block(panel, blockName);
    return b ? b->findChild<PanelRow *>(QStringLiteral("entry")) : nullptr;
}

// The name may be shown by an AutoSizeText or by a plain QLabel, both named "name"; the
// AutoSizeText is tried first, and the result is empty when neither exists.
QString shownName(QWidget *row)
{
    if (auto *t = row->findChild<AutoSizeText *>(QStringLiteral("name")))
        return t->text();
    if (auto *l = row->findChild<QLabel *>(QStringLiteral("name")))
        return l->text();
    return {};
}

// The names of a section's entries, in order.
QStringList entryNames(QWidget *panel, const char *section, const QString &prefix)
{
    QStringList names;
    // findChildren searches the whole subtree, so the prefix is what keeps other rows out:
    // "ownBook_" matches book blocks but not the "ownGroup_" rows inside them, and blocks hidden
    // from the panel are skipped.
    for (QWidget *w : panel->findChild<QWidget *>(QString::fromLatin1(section))->findChildren<QWidget *>()) {
        if (w->objectName().startsWith(prefix) && w->isVisibleTo(panel))
            if (auto *row = w->findChild<PanelRow *>(QStringLiteral("entry")))
                names << shownName(row);
    }
    return names;
}

bool hasSpinner(QWidget *section)
{
    // Only spinners visible relative to the section count, so a spinner widget that is kept but
    // hidden after loading does not fail the check.
    for (QWidget *w : section->findChildren<QWidget *>(QStringLiteral("listSpinner")))
        if (w->isVisibleTo(section))
            return true;
    return false;
}

void tap(QWidget *w)
{
    // A failed QVERIFY here returns only from tap; the failure is still recorded against the
    // running test.
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

std::unique_ptr<ContactListSidePanel> loadedPanel(bool drawer)
{
    // Built with the signed-in user, so each test sees the lists of whichever account it signed in
    // last.
    auto panel = std::make_unique<ContactListSidePanel>(drawer, currentUserUid(), currentUserEmail());
    panel->resize(drawer ? 304 : 350, 1600);
    panel->show();
    // A timeout only warns; the test's own comparisons then report which entries are missing.
    if (!waitUntil([&] { return panel->data()->isIdle(); }))
        qWarning("the panel's lists did not arrive");
    // Gives events still pending after idle a turn before the test reads the widgets.
    QCoreApplication::processEvents();
    return panel;
}

BookPasswordDialog *openPrompt()
{
    // The prompt is a top-level window of its own, so it is looked for among all top-level widgets
    // rather than under the panel; nullptr means no prompt is open.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<BookPasswordDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

}  // namespace

class ContactListSidePanelTest : public QObject
{
    Q_OBJECT

    Account m_owner;
    Account m_viewer;
    // The viewer's e-mail domain; the owner shares books with it, and the owner itself signs up on
    // a different unique domain so those books reach only the viewer.
    QString m_domain;
    OwnerData m_ids;

private Q_SLOTS:
    void initTestCase()
    {
        // Every test needs the backend, so without it the whole run is skipped rather than failed.
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        // Pushes are recorded instead of opening screens, so taps leave the test process on the
        // same screen.
        setScreenPusherForTesting([](const QString &route) { pushed << route; });
        // English, so the texts compared below ("All contacts", "Cannot remove default book" and
        // the cut names) match.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        m_domain = uniqueDomain();
        m_viewer = signUp(m_domain);
        m_owner = signUp(uniqueDomain());
        setUpOwner();
        signIn(m_owner);
    }

    void init()
    {
        // Every test starts from "All contacts"; the removal test relies on this to show that a
        // removal leaves the selection alone.
        pushed.clear();
        applySelection(TzAppState::instance(), allContactsSelection());
    }

    // Own books: the default book first although its name sorts last, the others by
    // name; every book with its groups; names cut to the form's length.
    void ownBooksInOrder_data()
    {
        QTest::addColumn<bool>("drawer");
        QTest::newRow("column") << false;
        QTest::newRow("drawer") << true;
    }

    // The owner has eleven own books from setUpOwner, including the books it shares; the count
    // holds because this test is declared, and so runs, before the tests that add more books.
    // Column names keep 17 characters and drawer names 13, so the 18-character name becomes
    // "abcdefghijklmnopq…" or "abcdefghijklm…", and the 15-character default book is cut only in
    // the drawer. After the default book, "abcdef…" comes before "alpha" because b sorts before l.
    void ownBooksInOrder()
    {
        QFETCH(bool, drawer);
        auto panel = loadedPanel(drawer);
        const QString longName = QStringLiteral("abcdefghijklmnopqr");  // 18 characters
        const QString cut = drawer ? QStringLiteral("abcdefghijklm…") : QStringLiteral("abcdefghijklmnopq…");
        // (The owner's shared books are its own books too.)
        const QStringList names = entryNames(panel.get(), "ownBooks", QStringLiteral("ownBook_"));
        QCOMPARE(names.size(), 11);
        QCOMPARE(names.mid(0, 4), (QStringList{drawer ? QStringLiteral("zz default bo…") : QStringLiteral("zz default book"),
                                               cut, QStringLiteral("alpha"), QStringLiteral("domain book")}));
        // Groups under their book, by name; a book without groups has none.
        QWidget *alpha = block(panel.get(), QStringLiteral("ownBook_%1").arg(m_ids.alpha));
        QVERIFY(alpha->findChild<QWidget *>(QStringLiteral("ownGroup_%1").arg(m_ids.alphaGroup2)));
        // "b group" was made before "a group", so this order shows that groups are sorted by name
        // and not by creation.
        const auto groups = alpha->findChild<QWidget *>(QStringLiteral("groups"))->findChildren<PanelRow *>();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(shownName(groups[0]), QStringLiteral("a group"));
        QCOMPARE(shownName(groups[1]), QStringLiteral("b group"));
        QVERIFY(block(panel.get(), QStringLiteral("ownBook_%1").arg(m_ids.emptyBook))
                    ->findChild<QWidget *>(QStringLiteral("groups"))
                    ->findChildren<PanelRow *>()
                    .isEmpty());
        // Tags cut at 30 (column) or 21 (drawer).
        auto *longTag = panel->findChild<QWidget *>(QStringLiteral("tag_%1").arg(m_ids.longTag));
        // The tag has 31 characters: the column keeps 30 of them and the drawer 21.
        QCOMPARE(shownName(longTag), drawer ? QStringLiteral("123456789012345678901…")
                                            : QStringLiteral("123456789012345678901234567890…"));
        QVERIFY(!hasSpinner(panel.get()));
    }

    // Each list holds a spinner until its rows arrive.
    void spinnersWhileLoading()
    {
        // The panel is checked straight after construction, before the event loop has run, so no
        // answer can have arrived yet and all four sections must still show their spinners.
        ContactListSidePanel panel(false, currentUserUid(), currentUserEmail());
        for (const char *section : {"ownBooks", "sharedByName", "sharedByDomain", "tags"})
            QVERIFY2(hasSpinner(panel.findChild<QWidget *>(QString::fromLatin1(section))), section);
        QVERIFY(waitUntil([&] { return panel.data()->isIdle(); }));
        QCoreApplication::processEvents();
        QVERIFY(!hasSpinner(&panel));
    }

    // Every entry writes the six list fields and pushes the contact list.
    void picksWriteTheSelection_data()
    {
        QTest::addColumn<bool>("drawer");
        QTest::newRow("column") << false;
        QTest::newRow("drawer") << true;
    }

    // A ListSelection is written here as book id, group id, tag id, favourites flag, list name and
    // shared flag, with zero meaning no book, group or tag. A group's name is written as "book ->
    // group" and a tag's as "#" followed by the tag name. Five picks give five pushes of the
    // contact list.
    void picksWriteTheSelection()
    {
        QFETCH(bool, drawer);
        auto panel = loadedPanel(drawer);
        auto &state = TzAppState::instance();

        tap(entryOf(panel.get(), QStringLiteral("ownBook_%1").arg(m_ids.alpha)));
        QCOMPARE(currentSelection(state), (ListSelection{m_ids.alpha, 0, 0, false, QStringLiteral("alpha"), false}));
        tap(panel->findChild<QWidget *>(QStringLiteral("ownGroup_%1").arg(m_ids.alphaGroup)));
        QCOMPARE(currentSelection(state), (ListSelection{m_ids.alpha, m_ids.alphaGroup, 0, false,
                                                         QStringLiteral("alpha -> a group"), false}));
        tap(panel->findChild<QWidget *>(QStringLiteral("tag_%1").arg(m_ids.tag)));
        QCOMPARE(currentSelection(state), (ListSelection{0, 0, m_ids.tag, false, QStringLiteral("#work"), false}));
        tap(panel->findChild<QWidget *>(QStringLiteral("favourites")));
        QCOMPARE(currentSelection(state),
                 (ListSelection{0, 0, 0, true,
                                QStringLiteral("Favourites contacts"), false}));
        // The arrow does what the box does.
        tap(panel->findChild<QWidget *>(QStringLiteral("allContacts"))->findChild<TessaroIconButton *>(QStringLiteral("arrow")));
        QCOMPARE(currentSelection(state), (ListSelection{0, 0, 0, false, QStringLiteral("All contacts"), false}));
        QCOMPARE(pushed, QStringList(5, QStringLiteral("contactListPage")));
    }

    // Edit and add entries hand their row over and push their screens.
    void editAndAddEntries()
    {
        // Edit buttons write the row's id to TzAppState before pushing the edit screen.
        auto panel = loadedPanel(true);
        auto &state = TzAppState::instance();
        QWidget *alpha = block(panel.get(), QStringLiteral("ownBook_%1").arg(m_ids.alpha));
        tap(alpha->findChild<PanelRow *>(QStringLiteral("entry"))->findChild<TessaroIconButton *>(QStringLiteral("edit")));
        QCOMPARE(state.bookID, m_ids.alpha);
        tap(panel->findChild<QWidget *>(QStringLiteral("ownGroup_%1").arg(m_ids.alphaGroup))
                ->findChild<TessaroIconButton *>(QStringLiteral("edit")));
        QCOMPARE(state.groupID, m_ids.alphaGroup);
        tap(panel->findChild<QWidget *>(QStringLiteral("tag_%1").arg(m_ids.tag))
                ->findChild<TessaroIconButton *>(QStringLiteral("edit")));
        QCOMPARE(state.tagID, m_ids.tag);
        // Cleared so that the next comparison shows that the add-group button wrote the empty
        // book's id, rather than the id still being left over from an earlier step.
        state.bookID = 0;
        tap(block(panel.get(), QStringLiteral("ownBook_%1").arg(m_ids.emptyBook))->findChild<TzButtonWidget *>(QStringLiteral("addGroup")));
        QCOMPARE(state.bookID, m_ids.emptyBook);
        tap(panel->findChild<QWidget *>(QStringLiteral("addBook"))->findChild<TzButtonWidget *>());
        tap(panel->findChild<QWidget *>(QStringLiteral("addTag"))->findChild<TzButtonWidget *>());
        tap(panel->findChild<QWidget *>(QStringLiteral("connectionHistory")));
        tap(panel->findChild<TessaroIconButton *>(QStringLiteral("settings")));
        tap(panel->findChild<TessaroIconButton *>(QStringLiteral("account")));
        QCOMPARE(pushed, (QStringList{QStringLiteral("bookEditPage"), QStringLiteral("groupEditPage"),
                                      QStringLiteral("tagEditPage"), QStringLiteral("groupAddPage"),
                                      QStringLiteral("bookAddPage"), QStringLiteral("tagAddPage"),
                                      QStringLiteral("sessionListPage"), QStringLiteral("settingsPage"),
                                      QStringLiteral("accountPage")}));
        // The column has no header row of its own.
        auto column = loadedPanel(false);
        QVERIFY(!column->findChild<QWidget *>(QStringLiteral("drawerHeader")));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("drawerHeader")));
    }

    // A removal reloads the lists of the form it was made in; the other form keeps
    // what it has shown until the page opens again.
    void reloadAfterRemovalInItsOwnForm_data()
    {
        QTest::addColumn<bool>("removeInDrawer");
        QTest::newRow("removed in the drawer") << true;
        QTest::newRow("removed in the column") << false;
    }

    // A group gets a holder book of its own so that removing the temp book does not also take the
    // group away before its own removal is tried. Random parts keep each run's names apart from
    // those of earlier runs against the same backend.
    void reloadAfterRemovalInItsOwnForm()
    {
        QFETCH(bool, removeInDrawer);
        const qint64 book = addBook(QStringLiteral("temp ") + randomToken().left(4));
        const qint64 holder = addBook(QStringLiteral("holder ") + randomToken().left(4));
        const qint64 group = addGroup(holder, QStringLiteral("temp group"));
        const qint64 tag = addTag(QStringLiteral("temp ") + randomToken().left(6));
        auto acting = loadedPanel(removeInDrawer);
        auto other = loadedPanel(!removeInDrawer);
        ScopedScriptedDialogs dialogs;
        // One confirmation answered yes for each of the three removals; the count of questions
        // asked below shows each removal asked exactly once.
        for (int i = 0; i < 3; ++i)
            dialogs.service().answer(true);

        const QString bookName = QStringLiteral("ownBook_%1").arg(book);
        tap(entryOf(acting.get(), bookName)->findChild<TessaroIconButton *>(QStringLiteral("remove")));
        // Waiting for the data to be idle as well as for the block to go means the next tap finds
        // a panel whose reload has finished.
        QVERIFY(waitUntil([&] { return !block(acting.get(), bookName) && acting->data()->isIdle(); }));
        const QString groupName = QStringLiteral("ownGroup_%1").arg(group);
        tap(acting->findChild<QWidget *>(groupName)->findChild<TessaroIconButton *>(QStringLiteral("remove")));
        QVERIFY(waitUntil([&] { return !acting->findChild<QWidget *>(groupName) && acting->data()->isIdle(); }));
        const QString tagName = QStringLiteral("tag_%1").arg(tag);
        tap(acting->findChild<QWidget *>(tagName)->findChild<TessaroIconButton *>(QStringLiteral("remove")));
        QVERIFY(waitUntil([&] { return !acting->findChild<QWidget *>(tagName) && acting->data()->isIdle(); }));
        QCOMPARE(dialogs.service().asked().size(), 3);

        // The other form still lists all three.
        QCoreApplication::processEvents();
        // The other form has its own data, which was not reloaded, so it still shows the removed
        // rows.
        QVERIFY(block(other.get(), bookName));
        QVERIFY(other->findChild<QWidget *>(groupName));
        QVERIFY(other->findChild<QWidget *>(tagName));
        // The selection stays as it was.
        QCOMPARE(TzAppState::instance().listName, QStringLiteral("All contacts"));
        QVERIFY(pushed.isEmpty());
    }

    // A refused removal reloads nothing and keeps the entry.
    void refusedRemovalKeepsTheEntry()
    {
        // Only the confirmation is scripted; the second dialog is the backend's refusal for the
        // default book, shown as a message.
        auto panel = loadedPanel(false);
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        const QString name = QStringLiteral("ownBook_%1").arg(m_ids.defaultBook);
        QWidget *before = block(panel.get(), name);
        tap(entryOf(panel.get(), name)->findChild<TessaroIconButton *>(QStringLiteral("remove")));
        QVERIFY(waitUntil([&] { return dialogs.service().asked().size() == 2; }));
        QCOMPARE(dialogs.service().asked()[1].message, QStringLiteral("Cannot remove default book"));
        QCoreApplication::processEvents();
        // The same widget pointer shows the section was not rebuilt, since a refused removal
        // reloads nothing.
        QCOMPARE(block(panel.get(), name), before);  // not rebuilt
    }

    // The second account sees the books shared with it by name (still marked
    // shared) and those shared with its e-mail domain, whatever letter case the
    // owner typed the domain in, each with its groups.
    void sharedBooksOfTheOtherAccount_data()
    {
        QTest::addColumn<bool>("drawer");
        QTest::newRow("column") << false;
        QTest::newRow("drawer") << true;
    }

    // The viewer's view: "not shared any more" is shared with it by name but not marked shared, so
    // it is not listed, and neither the other domain's book nor the domain book that is not marked
    // shared appears. Shared names keep 27 characters in the column and 21 in the drawer, so the
    // 28-character name is cut in both. This runs before ownBookSharedWithOwnDomain, which gives
    // the viewer a book of its own, so the viewer has none here.
    void sharedBooksOfTheOtherAccount()
    {
        QFETCH(bool, drawer);
        signIn(m_viewer);
        auto panel = loadedPanel(drawer);
        const QString longShared = QStringLiteral("shared by name with 28 chars");
        QCOMPARE(longShared.size(), 28);
        QCOMPARE(entryNames(panel.get(), "sharedByName", QStringLiteral("sharedBook_")),
                 (QStringList{QStringLiteral("protected book"),
                              drawer ? QStringLiteral("shared by name with 2…") : QStringLiteral("shared by name with 28 char…")}));
        QCOMPARE(entryNames(panel.get(), "sharedByDomain", QStringLiteral("domainBook_")),
                 (QStringList{QStringLiteral("domain book"), QStringLiteral("no password")}));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("sharedGroup_%1").arg(m_ids.namedGroup)));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("sharedGroup_%1").arg(m_ids.domainGroup)));
        // No own books, no tags: the add buttons follow the fixed entries directly.
        QCOMPARE(entryNames(panel.get(), "ownBooks", QStringLiteral("ownBook_")), QStringList());
        signIn(m_owner);
    }

    // Picking an unprotected shared book or group opens it as shared; a book whose
    // password is the empty text counts as unprotected.
    void picksOfSharedBooks()
    {
        // Shared picks complete after an await, so each step waits for its push before reading the
        // selection.
        signIn(m_viewer);
        auto panel = loadedPanel(false);
        auto &state = TzAppState::instance();
        tap(entryOf(panel.get(), QStringLiteral("sharedBook_%1").arg(m_ids.named)));
        QVERIFY(waitUntil([] { return !pushed.isEmpty(); }));
        QCOMPARE(currentSelection(state), (ListSelection{m_ids.named, 0, 0, false,
                                                         QStringLiteral("shared by name with 28 chars"), true}));
        tap(panel->findChild<QWidget *>(QStringLiteral("sharedGroup_%1").arg(m_ids.namedGroup)));
        QVERIFY(waitUntil([] { return pushed.size() == 2; }));
        QCOMPARE(currentSelection(state), (ListSelection{m_ids.named, m_ids.namedGroup, 0, false,
                                                         QStringLiteral("shared by name with 28 chars -> desk"), true}));
        tap(entryOf(panel.get(), QStringLiteral("domainBook_%1").arg(m_ids.emptyPassword)));
        QVERIFY(waitUntil([] { return pushed.size() == 3; }));
        QCOMPARE(currentSelection(state), (ListSelection{m_ids.emptyPassword, 0, 0, false,
                                                         QStringLiteral("no password"), true}));
        signIn(m_owner);
    }

    // A protected book not yet unlocked: its header and its groups open the
    // prompt instead; nothing is selected or pushed; closing it changes nothing.
    void lockedBookOpensThePrompt()
    {
        // Both the book's row and its group's row must open the prompt.
        signIn(m_viewer);
        auto panel = loadedPanel(true);
        auto &state = TzAppState::instance();
        const ListSelection before = currentSelection(state);
        for (QWidget *target : {static_cast<QWidget *>(entryOf(panel.get(), QStringLiteral("sharedBook_%1").arg(m_ids.protectedBook))),
                                panel->findChild<QWidget *>(QStringLiteral("sharedGroup_%1").arg(m_ids.protectedGroup))}) {
            // Cleared before each tap so the comparison shows that this tap set the book waiting
            // for its password.
            state.passwordBookID = 0;
            tap(target);
            QVERIFY(waitUntil([] { return openPrompt() != nullptr; }));
            QCOMPARE(state.passwordBookID, m_ids.protectedBook);
            QVERIFY(pushed.isEmpty());
            openPrompt()->reject();
            QVERIFY(waitUntil([] { return openPrompt() == nullptr; }));
        }
        QCOMPARE(currentSelection(state), before);
        // Rejecting the prompt must not mark the book as unlocked.
        QVERIFY(!state.sharedBooks.contains(m_ids.protectedBook));
        signIn(m_owner);
    }

    // The owner sets a new password on a book this run had unlocked: the backend
    // drops the unlock, and the next opening forgets it and asks again instead of
    // showing an empty list. While it holds, the book opens at once.
    void aNewPasswordAsksAgain()
    {
        REQUIRE_BACKEND_SQL();
        // The book is made while the owner is signed in, then shared with the viewer.
        const qint64 book = addBook(QStringLiteral("protected ") + randomToken().left(4),
                                    QJsonObject{{QStringLiteral("shared"), true},
                                                {QStringLiteral("password"), QStringLiteral("first")}});
        shareWith(book, m_viewer.uid);
        signIn(m_viewer);
        auto &state = TzAppState::instance();
        const QJsonObject args{{QStringLiteral("book_id"), book}, {QStringLiteral("password"), QStringLiteral("first")}};
        // The viewer unlocks the book through the backend with the right password, and the state
        // is told of it, as a successful prompt would do.
        auto verifying = SupaTessaro::client().rpc(QStringLiteral("verify_book_password"), args);
        const auto verified = QCoro::waitFor(std::move(verifying));
        QVERIFY(verified && verified->toBool());
        state.addToSharedBooks(int(book));
        auto panel = loadedPanel(false);

        tap(entryOf(panel.get(), QStringLiteral("sharedBook_%1").arg(book)));
        QVERIFY(waitUntil([] { return pushed.size() == 1; }));
        QCOMPARE(state.listBookID, book);
        QVERIFY(!openPrompt());

        // Changing the password behind the app's back; the next pick must find the unlock gone,
        // drop the book from sharedBooks and prompt, with no second push.
        QVERIFY(runSql(QStringLiteral("update public.book set password = 'second' where id = %1").arg(book)));
        state.passwordBookID = 0;
        tap(entryOf(panel.get(), QStringLiteral("sharedBook_%1").arg(book)));
        QVERIFY(waitUntil([] { return openPrompt() != nullptr; }));
        QCOMPARE(state.passwordBookID, book);
        QVERIFY(!state.sharedBooks.contains(book));
        QCOMPARE(pushed.size(), 1);
        openPrompt()->reject();
        QVERIFY(waitUntil([] { return openPrompt() == nullptr; }));
        signIn(m_owner);
    }

    // A book of one's own that is shared with one's own domain shows twice: as an
    // own book (picked as not shared) and in the domain list (picked as shared).
    void ownBookSharedWithOwnDomain()
    {
        // The viewer makes a book of its own shared with its own domain, so it is listed both as
        // an own book and in the domain list.
        signIn(m_viewer);
        const qint64 mine = addBook(QStringLiteral("mine ") + randomToken().left(4),
                                    QJsonObject{{QStringLiteral("shared"), true}, {QStringLiteral("share_user_domain"), m_domain}});
        auto panel = loadedPanel(false);
        // An own book is picked without waiting, so the flag can be read at once; the domain entry
        // goes through the shared path and is awaited.
        tap(entryOf(panel.get(), QStringLiteral("ownBook_%1").arg(mine)));
        QVERIFY(!TzAppState::instance().listShared);
        tap(entryOf(panel.get(), QStringLiteral("domainBook_%1").arg(mine)));
        QVERIFY(waitUntil([] { return pushed.size() == 2; }));
        QVERIFY(TzAppState::instance().listShared);
        QCOMPARE(TzAppState::instance().listBookID, mine);
        signIn(m_owner);
    }

    // Without a domain nothing is listed as shared by domain, and nothing is asked:
    // the list is empty at once.
    void noDomainListsNothing()
    {
        // A data object with no panel and an e-mail without a domain.
        SidePanelData data(currentUserUid(), QStringLiteral("no-at-sign"));
        data.loadAll();
        // Checked before any event loop turn: the domain list is already an empty list, not
        // unloaded, because no request was made for it.
        QVERIFY(data.sharedByDomain());
        QVERIFY(data.sharedByDomain()->isEmpty());
        QVERIFY(waitUntil([&] { return data.isIdle(); }));
        QVERIFY(data.sharedByDomain()->isEmpty());
    }

private:
    // Runs with the owner signed in from signUp, before initTestCase signs the owner in again.
    void setUpOwner()
    {
        // The owner: own books, groups and tags.
        m_ids.defaultBook = addBook(QStringLiteral("zz default book"), QJsonObject{{QStringLiteral("default"), true}});
        m_ids.alpha = addBook(QStringLiteral("alpha"));
        m_ids.longName = addBook(QStringLiteral("abcdefghijklmnopqr"));
        m_ids.emptyBook = addBook(QStringLiteral("empty"));
        // Made in reverse name order, so the group order checked later comes from sorting.
        m_ids.alphaGroup2 = addGroup(m_ids.alpha, QStringLiteral("b group"));
        m_ids.alphaGroup = addGroup(m_ids.alpha, QStringLiteral("a group"));
        addContact(m_ids.defaultBook);
        m_ids.tag = addTag(QStringLiteral("work"));
        // 31 characters, one more than the column keeps.
        m_ids.longTag = addTag(QStringLiteral("1234567890123456789012345678901"));
        // Shared with the viewer by name: one plain, one protected, one no longer shared.
        const QJsonObject shared{{QStringLiteral("shared"), true}};
        m_ids.named = addBook(QStringLiteral("shared by name with 28 chars"), shared);
        m_ids.namedGroup = addGroup(m_ids.named, QStringLiteral("desk"));
        QJsonObject protectedBook = shared;
        protectedBook.insert(QStringLiteral("password"), QStringLiteral("Open Sesame"));
        m_ids.protectedBook = addBook(QStringLiteral("protected book"), protectedBook);
        m_ids.protectedGroup = addGroup(m_ids.protectedBook, QStringLiteral("inner"));
        // Shared with the viewer below but never marked shared, so the viewer must not see it.
        m_ids.unshared = addBook(QStringLiteral("not shared any more"));
        for (qint64 id : {m_ids.named, m_ids.protectedBook, m_ids.unshared})
            shareWith(id, m_viewer.uid);
        // Shared with the viewer's domain, typed in capitals; and one for another domain.
        m_ids.domainBook = addBook(QStringLiteral("domain book"),
                                   QJsonObject{{QStringLiteral("shared"), true},
                                               {QStringLiteral("share_user_domain"), m_domain.toUpper()}});
        m_ids.domainGroup = addGroup(m_ids.domainBook, QStringLiteral("floor"));
        // Its password is the empty text, which must count as no password.
        m_ids.emptyPassword = addBook(QStringLiteral("no password"),
                                      QJsonObject{{QStringLiteral("shared"), true},
                                                  {QStringLiteral("share_user_domain"), m_domain},
                                                  {QStringLiteral("password"), QString()}});
        m_ids.otherDomain = addBook(QStringLiteral("other domain"),
                                    QJsonObject{{QStringLiteral("shared"), true},
                                                {QStringLiteral("share_user_domain"), uniqueDomain()}});
        // It has the viewer's domain but is not marked shared, so the viewer must not see it.
        addBook(QStringLiteral("domain but not shared"), QJsonObject{{QStringLiteral("share_user_domain"), m_domain}});
    }
};

QTEST_MAIN(ContactListSidePanelTest)
#include "contact_list_side_panel_test.moc"
