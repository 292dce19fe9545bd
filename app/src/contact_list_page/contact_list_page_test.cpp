/*
 * Runs the contact list page against a live local backend, through the app's router. initTestCase
 * signs up three accounts, seeds books, tags, contacts and shares, and builds the router whose
 * view hosts each page; init then resets the shared TzAppState fields that the cases change. Most
 * cases set the list's selection, sort or view in TzAppState, open the list with openList, and
 * then check the page's models, the delegate's painted geometry, the scripted dialogs, the snack
 * bar history or the database rows. The free helpers read the page's two models and query tables
 * by blocking on QCoro::waitFor. Cases that switch accounts sign in as m_owner again when they
 * reach their end, because later cases expect the owner's seed.
 */
#include "app_state.h"
#include "backend/build_settings.h"
#include "backend/supabase/supa_tessaro.h"
#include "components/flow/backend_errors.h"
#include "components/flow/save_ends.h"
#include "components/flow/screen_navigation.h"
#include "components/forms/book/book_password_widget.h"
#include "components/forms/tag/tag_page_widget.h"
#include "contact_list_page/contact_item_delegate.h"
#include "contact_list_page/contact_list_logic.h"
#include "contact_list_page/contact_list_page_model.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/contact_list_test_fixture.h"
#include "contact_list_page/contact_list_view.h"
#include "contact_list_page/contact_search_field.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "fake_desktop_opener.h"
#include "held_requests.h"
#include "held_transaction.h"
#include "manual_clock.h"
#include "screen_pushes.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/app_state_notifier.h"
#include "tessaro/nav/nav.h"
#include "tessaro/nav/tz_router.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/ui_host/dialog_service.h"
#include "tessaro/ui_host/snack_bar_host.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace cl_test;

// These declarations let QTest::addColumn and QFETCH carry the enums and the optional dialog
// answer as data columns. Delegate parts travel as int because Part has no declaration here.
Q_DECLARE_METATYPE(SortField)
Q_DECLARE_METATYPE(SortOrder)
Q_DECLARE_METATYPE(ViewType)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// The fake opener from initTestCase appends every address it receives here, in order. init clears
// it, so each case counts only its own openings.
QStringList opened;  // addresses handed to the system
// This is the fake opener's return value. connectAddressTable sets it to false for one row, to
// play a system on which no program takes the address, and puts it back to true right after the
// action.
bool openerTakes = true;  // whether a program took them

// Returns null when there is no router or when another screen is on top, so waitUntil loops can
// poll this until a new list page appears.
ContactListPageWidget *currentList()
{
    auto *router = TzRouter::instance();
    return router ? qobject_cast<ContactListPageWidget *>(router->currentPage()) : nullptr;
}

// Reads the search proxy, so the result follows the search field's filter and the display order.
// shownIds reads the unfiltered source model instead.
QStringList shownAliases(ContactListPageWidget *page)
{
    QStringList out;
    const auto &proxy = page->model().search;
    for (int i = 0; i < proxy.rowCount(); ++i)
        out << proxy.index(i, 0).data(ContactListModel::AliasRole).toString();
    return out;
}

// Ids of the source model's rows in their order, whatever the search text is.
QList<qint64> shownIds(ContactListPageWidget *page)
{
    QList<qint64> out;
    for (int i = 0; i < page->model().contacts.size(); ++i)
        out << page->model().contacts.item(i).id;
    return out;
}

// Duplicates collapse in the set, so cases that must also rule out a contact listed twice compare
// a size as well (7 in the loading case, 4 for tag a).
QSet<qint64> idSet(ContactListPageWidget *page)
{
    const QList<qint64> ids = shownIds(page);
    return QSet<qint64>(ids.begin(), ids.end());
}

// A linear search of the source model. It returns -1 for an id that is not listed, which the
// removal case uses to show that the victim has gone.
int rowOf(ContactListPageWidget *page, qint64 id)
{
    for (int i = 0; i < page->model().contacts.size(); ++i)
        if (page->model().contacts.item(i).id == id)
            return i;
    return -1;
}

// Clicks a part of a painted contact (its body, edit, remove or connect button).
void clickPart(ContactListPageWidget *page, qint64 id, ContactItemDelegate::Part part)
{
    // The view shows the proxy, so the source row is mapped through the search model. It is
    // scrolled into view and events are processed so that visualRect describes a laid-out row.
    ContactListView *view = page->listView();
    const QModelIndex source = page->model().contacts.index(rowOf(page, id));
    const QModelIndex index = page->model().search.mapFromSource(source);
    QVERIFY(index.isValid());
    view->scrollTo(index);
    QCoreApplication::processEvents();
    const QRect r = view->visualRect(index);
    const auto g = view->itemDelegate()->geometry(r, index);
    QPoint at = r.center();
    // Buttons are hit at their centres. A body click lands 5 px inside the start of the alias
    // rectangle, at the row's vertical middle.
    if (part == ContactItemDelegate::Part::Edit)
        at = g.edit.center();
    else if (part == ContactItemDelegate::Part::Remove)
        at = g.remove.center();
    else if (part == ContactItemDelegate::Part::Connect)
        at = g.connect.center();
    else
        at = QPoint(g.alias.left() + 5, r.center().y());
    // Checks that the delegate resolves the point to the wanted part before clicking, so a wrong
    // point fails here and not as a missing effect later. A failing check returns from this helper
    // only, but QTest still records the failure.
    QCOMPARE(view->itemDelegate()->hitTest(r, at), part);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Counts session rows for a contact with a blocking query. It returns -1 when the query fails, so
// a failed read never equals a real count.
int sessionsOf(qint64 contact)
{
    const auto rows = QCoro::waitFor(SessionTable().queryRows(
        [contact](PostgrestQuery q) { return q.eq(QStringLiteral("contact_id"), contact); }));
    return rows ? int(rows->size()) : -1;
}

// Looks through the top-level widgets for a visible password dialog. It returns null when there is
// none, so callers can wait for the prompt to appear or to close.
BookPasswordDialog *openPasswordPrompt()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<BookPasswordDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A failed query reads as "absent", so only a successful query with at least one row returns true.
bool contactExists(qint64 id)
{
    const auto rows = QCoro::waitFor(
        ContactTable().queryRows([id](PostgrestQuery q) { return q.eq(QStringLiteral("id"), id); }));
    return rows && !rows->isEmpty();
}
}  // namespace

// Each private slot is a QTest case, and a slot ending in _data supplies that case's rows. The
// members keep the accounts and seeded ids from initTestCase.
class ContactListPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TzRouter> m_router;
    // The account whose seed most cases list. It is signed up last in initTestCase, and
    // account-switching cases return to it.
    Account m_owner;
    // Receives the shares made in setUpViewersShares: one by name and one through the book's
    // domain rights, which match this account's e-mail domain.
    Account m_viewer;
    // The account signed up just before setUpViewersShares runs. aLostUnlockIsAskedForAgain signs
    // in as it again to create a password-protected book.
    Account m_sharer;
    // The owner's books and tags. They stay 0 until initTestCase inserts them.
    qint64 m_book = 0, m_otherBook = 0, m_tagA = 0, m_tagB = 0;
    qint64 m_alpha = 0, m_alphaTwo = 0, m_beta = 0, m_same1 = 0, m_same2 = 0, m_hidden = 0, m_other = 0;
    // Rows created by setUpViewersShares, which the viewer sees through shares.
    qint64 m_sharedBook = 0, m_domainBook = 0, m_sharedContact = 0, m_sharedHidden = 0, m_domainContact = 0;

    // Opens the list (as the signed-in user) and waits for its loading to end.
    ContactListPageWidget *openList(int width = 1000)
    {
        // The view is resized first, so the page takes the wide or the narrow form for this width.
        m_router->view()->resize(width, 800);
        m_router->go(QStringLiteral("/contacts"));
        ContactListPageWidget *page = nullptr;
        // Polls until the router shows a contact list page that has finished loading.
        const bool loaded = waitUntil([&] {
            page = currentList();
            return page && page->hasFinishedLoading();
        });
        // On timeout this only warns and returns whatever page was last seen, which may be null or
        // still loading. Callers QVERIFY the pointer.
        if (!loaded)
            qWarning("the contact list did not load");
        return page;
    }

    void selectAll()
    {
        auto &app = TzAppState::instance();
        // Zeroing the book, group and tag ids and clearing the favourite and shared flags selects
        // every contact. The name is the title that ownListsAllowEverythingOnceLoaded expects.
        app.listBookID = app.listGroupID = app.listTagID = 0;
        app.listFavourites = false;
        app.listShared = false;
        app.listName = QStringLiteral("All contacts");
    }

    void setUpViewersShares()
    {
        // A third account shares one book with the viewer by name (edit only) and one
        // with the viewer's e-mail domain (add and remove, no edit).
        m_sharedBook = insertBook(QStringLiteral("Shared by name"));
        // Two contacts go into this book, but the named-share row of rightsInSharedBooks expects
        // only one listed. The extra false, true arguments make the second one the hidden contact.
        m_sharedContact = insertContact(m_sharedBook, 500001, QStringLiteral("Shared one"));
        m_sharedHidden = insertContact(m_sharedBook, 500002, QStringLiteral("Shared hidden"), false, true);
        // The book is marked shared before the share row is added.
        must(QCoro::waitFor(BookTable().update(QJsonObject{{QStringLiteral("shared"), true}},
                                               [this](PostgrestQuery q) { return q.eq(QStringLiteral("id"), m_sharedBook); })),
             "share");
        // The named share gives the viewer edit but neither add nor remove.
        must(QCoro::waitFor(BookShareTable().insert(QJsonObject{
                 {QStringLiteral("book_id"), m_sharedBook}, {QStringLiteral("user_id"), m_viewer.uid},
                 {QStringLiteral("contact_add"), false}, {QStringLiteral("contact_edit"), true},
                 {QStringLiteral("contact_remove"), false}})),
             "book share");
        // This book gets no share row for the viewer, so only its domain rights below decide what
        // the viewer may do.
        m_domainBook = insertBook(QStringLiteral("Shared by domain"));
        m_domainContact = insertContact(m_domainBook, 600001, QStringLiteral("Domain one"));
        // The part of the viewer's e-mail after '@', set below as the book's share domain.
        const QString domain = m_viewer.email.section(u'@', 1);
        // Domain-wide rights: add and remove, no edit, the opposite of the named share.
        must(QCoro::waitFor(BookTable().update(
                 QJsonObject{{QStringLiteral("shared"), true}, {QStringLiteral("share_user_domain"), domain},
                             {QStringLiteral("share_contact_add"), true}, {QStringLiteral("share_contact_edit"), false},
                             {QStringLiteral("share_contact_remove"), true}},
                 [this](PostgrestQuery q) { return q.eq(QStringLiteral("id"), m_domainBook); })),
             "domain share");
    }

    // The seed's version row, as every other test expects it.
    void restoreCurrentVersion()
    {
        // An upsert, so it works whether updateOffer deleted the row or only nulled its number.
        QVERIFY(runSql(QStringLiteral("insert into public.settings (name, \"integer\", string) values "
                                      "('CURRENT_VERSION', 250205, '25.02.05') on conflict (name) do update set "
                                      "\"integer\" = excluded.\"integer\", string = excluded.string")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The whole suite is skipped, not failed, when the backend or the database address is
        // missing.
        if (!startBackend())
            QSKIP("The local backend is not running (start the tests with scripts/test.sh).");
        if (BackendEnv::fromEnvironment().databaseUrl.isEmpty())
            QSKIP("DATABASE_URL is not set (start the tests with scripts/test.sh).");
        // English, because the cases compare English texts of titles, dialogs and snack bars.
        TzLanguage::instance().setLanguage(QStringLiteral("en"));
        // The fake opener records each address and reports whether a program took it.
        // cleanupTestCase removes it.
        setUrlOpener([](const QString &address) {
            opened << address;
            return openerTakes;
        });
        const QString domain = uniqueDomain();
        m_viewer = signUp(domain);
        m_sharer = signUp(uniqueDomain());
        // Runs after the viewer and the sharer exist, because the shares need the viewer's uid and
        // e-mail.
        setUpViewersShares();
        // The owner is signed up last, so the seed below follows its sign-up.
        m_owner = signUp(uniqueDomain());
        m_book = insertBook(QStringLiteral("Main"), true);
        m_otherBook = insertBook(QStringLiteral("Other"));
        m_tagA = insertTag(QStringLiteral("a"));
        m_tagB = insertTag(QStringLiteral("b"));
        // The extra true marks a favourite. With Hidden fav, also marked, this makes the
        // favourites list {alpha, hidden}.
        m_alpha = insertContact(m_book, 300, QStringLiteral("Alpha one"), true);
        m_alphaTwo = insertContact(m_book, 100, QStringLiteral("alpha Two"));
        m_beta = insertContact(m_book, 200, QStringLiteral("Beta"));
        // Two contacts of one alias, each with two tags: four rows of equal alias
        // that the query must keep grouped by contact.
        m_same1 = insertContact(m_book, 400, QStringLiteral("Same"));
        m_same2 = insertContact(m_book, 401, QStringLiteral("Same"));
        // Hidden fav is still listed in the owner's own lists: the loading case expects seven
        // contacts.
        m_hidden = insertContact(m_book, 50, QStringLiteral("Hidden fav"), true, true);
        m_other = insertContact(m_otherBook, 700, QStringLiteral("Zulu"));
        // Query rows: alpha, Same and Same have two tags each (6), beta has one (1), and the three
        // untagged contacts have one each (3). That is 10 rows for 7 contacts, as
        // loadsEachContactOnceInTheChosenOrder checks.
        for (qint64 c : {m_alpha, m_same1, m_same2})
            for (qint64 t : {m_tagA, m_tagB})
                tagContact(t, c);
        tagContact(m_tagA, m_beta);

        // The notifier is reset before the router is built on it. It is then given the current
        // user and stopped from showing the splash before the view is shown.
        AppStateNotifier::resetForTesting();
        m_router = createRouter(AppStateNotifier::instance());
        AppStateNotifier::instance().update(currentUser());
        AppStateNotifier::instance().stopShowingSplashImage();
        m_router->view()->show();
        // Makes sure the version row holds the seed value that updateOffer's rows assume.
        restoreCurrentVersion();
    }

    void init()
    {
        // updateDeclined is set by a "No" in updateOffer and would stop later offers, so it is
        // cleared before each case.
        TzAppState::instance().updateDeclined = false;
        // Card view and alias ascending are the defaults that the other cases' expectations rest
        // on.
        TzAppState::instance().viewType = ViewType::card;
        TzAppState::instance().sortField = SortField::alias;
        TzAppState::instance().sortOrder = SortOrder::ASC;
        // The connection cases change the prefix, and the default connect row expects this one.
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("rdlink://connect/"));
        selectAll();
        opened.clear();
        TzSnackBarHost::instance().clearAll();
        TzSnackBarHost::instance().clearHistory();
    }

    void cleanupTestCase()
    {
        // Clears the version override, destroys the router and its pages, and removes the fake
        // opener.
        contactlist::setAppVersionForTesting(std::nullopt);
        m_router.reset();
        setUrlOpener({});
    }

    // ---- Loading ---------------------------------------------------------------

    void loadsEachContactOnceInTheChosenOrder_data()
    {
        QTest::addColumn<SortField>("field");
        QTest::addColumn<SortOrder>("order");
        QTest::addColumn<QStringList>("aliases");
        // The ASCII order of the aliases. For alias sorting the case checks only membership and
        // grouping, because the database's collation may order them differently.
        const QStringList byAlias{QStringLiteral("Alpha one"), QStringLiteral("Beta"), QStringLiteral("Hidden fav"),
                                  QStringLiteral("Same"), QStringLiteral("Same"), QStringLiteral("Zulu"),
                                  QStringLiteral("alpha Two")};
        // Only the count, the set and the grouping are checked for alias sorts, so the exact
        // reversal is never compared.
        QStringList byAliasDesc = byAlias;
        std::reverse(byAliasDesc.begin(), byAliasDesc.end());
        QTest::newRow("alias ascending") << SortField::alias << SortOrder::ASC << byAlias;
        QTest::newRow("alias descending") << SortField::alias << SortOrder::DESC << byAliasDesc;
        // The order of the insertion numbers 50, 100, 200, 300, 400, 401 and 700.
        QTest::newRow("id ascending") << SortField::cid << SortOrder::ASC
                                      << QStringList{QStringLiteral("Hidden fav"), QStringLiteral("alpha Two"),
                                                     QStringLiteral("Beta"), QStringLiteral("Alpha one"),
                                                     QStringLiteral("Same"), QStringLiteral("Same"),
                                                     QStringLiteral("Zulu")};
        QTest::newRow("id descending") << SortField::cid << SortOrder::DESC
                                       << QStringList{QStringLiteral("Zulu"), QStringLiteral("Same"),
                                                      QStringLiteral("Same"), QStringLiteral("Alpha one"),
                                                      QStringLiteral("Beta"), QStringLiteral("alpha Two"),
                                                      QStringLiteral("Hidden fav")};
    }
    void loadsEachContactOnceInTheChosenOrder()
    {
        QFETCH(SortField, field);
        QFETCH(SortOrder, order);
        QFETCH(QStringList, aliases);
        // The sort is set before the list opens, because the page reads it when it loads.
        TzAppState::instance().sortField = field;
        TzAppState::instance().sortOrder = order;
        auto *page = openList();
        QVERIFY(page);
        // Byte order of the backend's collation is not assumed: compare by the
        // database's own order of aliases where the sort is by alias.
        QStringList shown = shownAliases(page);
        if (field == SortField::alias) {
            QCOMPARE(shown.size(), aliases.size());
            QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(aliases.begin(), aliases.end()));
            QCOMPARE(shown.count(QStringLiteral("Same")), 2);
            // The two "Same" rows must be next to each other: the first index plus one must equal
            // the last index.
            QCOMPARE(shown.indexOf(QStringLiteral("Same")) + 1, shown.lastIndexOf(QStringLiteral("Same")));
        } else {
            QCOMPARE(shown, aliases);
        }
        // Seven unique ids even though the query returns ten rows.
        QCOMPARE(idSet(page).size(), 7);
        // Every row of the query is kept; the accepted ones are the unique contacts.
        QCOMPARE(page->model().allContactRows.size(), 10);
    }

    void listsOfATagAndOfFavourites()
    {
        auto &app = TzAppState::instance();
        // Tag a holds alpha, beta, Same and Same. Alpha and the two Same contacts also carry tag
        // b.
        app.listTagID = m_tagA;
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(idSet(page),
                 (QSet<qint64>{m_alpha, m_beta, m_same1, m_same2}));
        // A count of four rules out a contact listed once per tag.
        QCOMPARE(shownIds(page).size(), 4);
        selectAll();
        app.listFavourites = true;
        app.listBookID = m_otherBook;  // favourites win over the book
        // The list opens again with a book set as well as favourites, and the result is still the
        // favourites of the owner's main book.
        page = openList();
        QCOMPARE(idSet(page), (QSet<qint64>{m_alpha, m_hidden}));
    }

    void ownListsAllowEverythingOnceLoaded()
    {
        auto *page = openList();
        QVERIFY(page);
        // On the owner's own list all three rights are set, and the add button and the delegate's
        // edit and remove follow them.
        QVERIFY(page->model().canAddContact);
        QVERIFY(page->model().canEditContact);
        QVERIFY(page->model().canRemoveContact);
        QVERIFY(page->addContactButton()->isVisible());
        QVERIFY(page->listView()->itemDelegate()->canEdit());
        QVERIFY(page->listView()->itemDelegate()->canRemove());
        QCOMPARE(page->listTitle()->text(), QStringLiteral("All contacts"));
        QVERIFY(!page->sortPanel()->isVisible());  // the loader closes the panel
    }

    void rightsInSharedBooks_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<int>("contacts");
        // The named share's own rights; the hidden contact is not listed.
        QTest::newRow("shared by name") << true << false << true << false << 1;
        // No share row: the book's domain rights decide.
        QTest::newRow("shared by domain") << false << true << false << true << 1;
    }
    void rightsInSharedBooks()
    {
        QFETCH(bool, byName);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        QFETCH(int, contacts);
        // Runs as the viewer, who has the shares. The end of the case signs in as the owner again.
        signIn(m_viewer);
        AppStateNotifier::instance().update(currentUser());
        auto &app = TzAppState::instance();
        selectAll();
        app.listBookID = byName ? m_sharedBook : m_domainBook;
        // Marks the selection as a shared book, where the rights come from the share instead of
        // ownership.
        app.listShared = true;
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(page->model().canAddContact, add);
        QCOMPARE(page->model().canEditContact, edit);
        QCOMPARE(page->model().canRemoveContact, remove);
        QCOMPARE(page->addContactButton()->isVisible(), add);
        QCOMPARE(page->listView()->itemDelegate()->canEdit(), edit);
        QCOMPARE(page->model().contacts.size(), contacts);
        signIn(m_owner);
        AppStateNotifier::instance().update(currentUser());
    }

    // ---- Update offer ------------------------------------------------------------

    void updateOffer_data()
    {
        // An SQL statement that changes or removes the version row before the openings. It is
        // empty for most rows.
        QTest::addColumn<QString>("sql");           // a change of the version row, if any
        // 0 means no override (see the setAppVersionForTesting call in the case).
        QTest::addColumn<qint64>("appVersion");     // this build's number, as the test plays it
        // Scripted dialog answers, used in order, one for each opening that asks.
        QTest::addColumn<QList<std::optional<bool>>>("answers");  // one per opening
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("declined");
        QTest::addColumn<int>("downloads");
        using Answers = QList<std::optional<bool>>;
        // The backend announces 250205 (its seed); a build one lower sees a newer one.
        QTest::newRow("same version: nothing") << QString() << qint64(250205) << Answers{} << 0 << false << 0;
        // After a yes the download address is opened and the next opening asks again: 2 asks, 2
        // downloads.
        QTest::newRow("newer, yes: asked again next time")
            << QString() << qint64(250204) << Answers{true, true} << 2 << false << 2;
        // A no sets updateDeclined, so the second opening does not ask: 1 ask, 0 downloads.
        QTest::newRow("newer, no: not asked again in this run")
            << QString() << qint64(250204) << Answers{false, false} << 1 << true << 0;
        // A dismissed dialog (no answer) behaves like a no.
        QTest::newRow("newer, dismissed: counts as no")
            << QString() << qint64(250204) << Answers{std::nullopt, std::nullopt} << 1 << true << 0;
        // The faults: no number, or no row at all, mean no update; the list loads.
        QTest::newRow("row without a number: no update")
            << QStringLiteral("update public.settings set \"integer\" = null where name = 'CURRENT_VERSION'")
            << qint64(0) << Answers{} << 0 << false << 0;
        QTest::newRow("no row: no update")
            << QStringLiteral("delete from public.settings where name = 'CURRENT_VERSION'") << qint64(0) << Answers{}
            << 0 << false << 0;
    }
    void updateOffer()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, appVersion);
        QFETCH(QList<std::optional<bool>>, answers);
        QFETCH(int, asked);
        QFETCH(bool, declined);
        QFETCH(int, downloads);
        // The faulty row is put in place before either opening.
        if (!sql.isEmpty())
            QVERIFY(runSql(sql));
        // 0 becomes nullopt, so the override stays cleared.
        contactlist::setAppVersionForTesting(appVersion ? std::optional<qint64>(appVersion) : std::nullopt);
        ScopedScriptedDialogs dialogs;
        // Each queued answer is taken by one dialog in turn.
        for (const auto &a : answers)
            dialogs.service().answer(a);
        // Two openings show whether a given answer stops the second offer.
        for (int opening = 0; opening < 2; ++opening) {
            auto *page = openList();
            QVERIFY(page);
            // The list loads whatever the answer, and whatever the version row holds.
            QCOMPARE(page->model().contacts.size(), 7);
        }
        // The override and the version row are put back before the checks, because a failing check
        // returns from the case.
        contactlist::setAppVersionForTesting(std::nullopt);
        if (!sql.isEmpty())
            restoreCurrentVersion();
        QCOMPARE(dialogs.service().asked().size(), asked);
        if (asked > 0) {
            const TzDialogRequest &q = dialogs.service().asked().first();
            QCOMPARE(q.title, QStringLiteral("Update available"));
            // The text shows the version string of the row, 25.02.05, not its number.
            QCOMPARE(q.message, QStringLiteral("New version of the app is available: 25.02.05\n"
                                               "Would you like to download it?"));
            QCOMPARE(q.buttons.size(), 2);
            QCOMPARE(q.buttons[0].text, QStringLiteral("No"));
            QCOMPARE(q.buttons[1].text, QStringLiteral("Yes"));
        }
        QCOMPARE(TzAppState::instance().updateDeclined, declined);
        // Counts only openings of this build's download address among everything handed to the
        // opener.
        QCOMPARE(opened.count(BuildSettings::get().downloadUrl), downloads);
    }

    // ---- Sort, view, search --------------------------------------------------------

    void sortPressOpensANewListInTheNewOrder()
    {
        auto *page = openList();
        QVERIFY(page);
        // The panel is opened and a search is typed, so the case can show that the new page starts
        // without either.
        page->toggleSortPanel();
        QVERIFY(page->sortPanel()->isVisible());
        page->searchField()->setText(QStringLiteral("alp"));
        // A guarded pointer, so the wait can tell the old page from a new one after the press.
        QPointer<ContactListPageWidget> old(page);
        TzButtonWidget *button = page->sortButton(SortField::cid, SortOrder::DESC);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto &app = TzAppState::instance();
        // The press stores the new sort in the app state before any page change is awaited.
        QVERIFY(app.sortField == SortField::cid);
        QVERIFY(app.sortOrder == SortOrder::DESC);
        const TessaroTheme &theme = TessaroTheme::of(nullptr);
        // The selected pair is inverted: fill in secondaryText and text in secondaryBackground.
        // The other three fills stay secondaryBackground.
        QCOMPARE(app.idDescSortButtonFillColor, theme.secondaryText().rgba());
        QCOMPARE(app.idDescSortButtonTextColor, theme.secondaryBackground().rgba());
        for (quint32 fill : {app.nameAscSortButtonFillColor, app.nameDescSortButtonFillColor,
                             app.idAscSortButtonFillColor})
            QCOMPARE(fill, theme.secondaryBackground().rgba());
        ContactListPageWidget *next = nullptr;
        // Sorting does not reorder in place: a different list page must appear and finish loading.
        QVERIFY(waitUntil([&] {
            next = currentList();
            return next && next != old.data() && next->hasFinishedLoading();
        }));
        QCOMPARE(m_router->currentRouteName(), QStringLiteral("contactListPage"));
        QCOMPARE(next->searchField()->text(), QString());
        // Zulu comes first, because it has the highest number, 700.
        QCOMPARE(shownAliases(next).first(), QStringLiteral("Zulu"));
        // The new page's panel, while still shown, draws the new marks.
        QCOMPARE(next->sortButton(SortField::cid, SortOrder::DESC)->options().color.rgba(),
                 theme.secondaryText().rgba());
    }

    // Back on the list while the Save of a screen above it waits for the
    // database: the save's end is told over the list once it comes (the stored
    // rename, the refused one, the save stopped before it wrote), nothing new is
    // pushed, and the list on screen reads again after a stored change.
    void saveEndedAfterItsScreenWentIsTold_data()
    {
        // "%1" is replaced by the tag's id only when the statement contains it.
        QTest::addColumn<QString>("held");  // what the held transaction does ("%1" is the tag's id)
        // 0 is a stored save, 1 one the database refused, 2 one stopped before it wrote.
        QTest::addColumn<int>("told");       // 0 stored, 1 refused, 2 stopped
        // A row lock only delays the rename. After the commit the update goes through.
        QTest::newRow("stored") << QStringLiteral("select 1 from public.tag where id = %1 for update") << 0;
        // The tag is deleted inside the held transaction, so after the commit the save's update
        // matches nothing.
        QTest::newRow("refused: the tag went meanwhile") << QStringLiteral("delete from public.tag where id = %1") << 1;
        // A table lock blocks even the name check that comes before the write.
        QTest::newRow("stopped during the name check")
            << QStringLiteral("lock table public.tag in access exclusive mode") << 2;
    }
    void saveEndedAfterItsScreenWentIsTold()
    {
        QFETCH(QString, held);
        QFETCH(int, told);
        signIn(m_owner);
        // Random tokens keep the names unique across runs and rows.
        const QString before = QStringLiteral("before ") + randomToken();
        const QString after = QStringLiteral("after ") + randomToken();
        const qint64 tag = insertTag(before);
        auto *list = openList();
        QVERIFY(list);
        auto *panel = list->sideColumn()->findChild<ContactListSidePanel *>();
        QVERIFY(panel);
        // The names in the side panel's loaded tags, or none while they are not loaded.
        const auto panelTags = [panel] {
            QStringList names;
            for (const TagRow &row : panel->data()->tags().value_or(QList<TagRow>()))
                names << row.name();
            return names;
        };
        // Waits for the panel to have loaded the new tag, so the later check for its disappearance
        // means something.
        QVERIFY(waitUntil([&] { return panelTags().contains(before); }));

        // The edit screen loads the tag named by this app-state id.
        TzAppState::instance().tagID = tag;
        pushScreen(QStringLiteral("tagEditPage"));
        QPointer<TagPageWidget> screen;
        QVERIFY(waitUntil([&] {
            screen = qobject_cast<TagPageWidget *>(m_router->currentPage());
            return screen && screen->isLoaded();
        }));
        screen->nameField()->setText(after);
        HeldTransaction transaction;
        // The transaction starts before Save is pressed, so the save runs into the held lock.
        QVERIFY(transaction.begin(held.contains(u'%') ? held.arg(tag) : held));
        screen->saveButton()->click();
        // Confirms that the save is waiting on the lock before the screen is popped. Otherwise the
        // save could end while its screen is still open.
        QVERIFY(transaction.waitUntilBlocking());
        popScreen();
        // Waits until the edit screen has been destroyed, so the save ends after its screen has
        // gone.
        QVERIFY(waitUntil([&] { return screen.isNull(); }));
        QCOMPARE(currentList(), list);
        // Set up after the pop, so only queries caused by the save's end are counted.
        QSignalSpy queries(list, &ContactListPageWidget::contactQueryStarted);
        TzSnackBarHost::instance().clearHistory();
        QVERIFY(transaction.commit());

        // The expected snack text for each outcome, selected by the told column.
        const QString text = told == 0   ? QStringLiteral("Tag name changed")
                             : told == 1 ? backendFailureText(BackendFailure::NothingChanged, BackendOperation::Write)
                                         : saveStoppedText();
        QVERIFY(waitUntil([] { return !TzSnackBarHost::instance().history().isEmpty(); }));
        QCOMPARE(TzSnackBarHost::instance().history().first().text, text);
        QCOMPARE(currentList(), list);
        if (told == 0) {
            // A stored rename makes the list read again: the panel shows the new name and not the
            // old one.
            QVERIFY(waitUntil([&] { return panelTags().contains(after) && list->hasFinishedLoading(); }));
            QVERIFY(queries.count() > 0);
            QVERIFY(!panelTags().contains(before));
        } else {
            // A refused or stopped save leaves the list as it was, with no new query.
            QCOMPARE(queries.count(), 0);
        }
        // Exactly one snack: the save's end is told once.
        QCOMPARE(TzSnackBarHost::instance().history().size(), 1);
    }

    void viewPressRedrawsWithoutQuerying_data()
    {
        QTest::addColumn<ViewType>("view");
        QTest::newRow("list") << ViewType::list;
        QTest::newRow("thumbnails") << ViewType::grid;
        QTest::newRow("cards") << ViewType::card;
    }
    void viewPressRedrawsWithoutQuerying()
    {
        QFETCH(ViewType, view);
        auto *page = openList();
        QVERIFY(page);
        // Search text and an open panel, both of which must survive a change of view.
        page->searchField()->setText(QStringLiteral("kept"));
        page->toggleSortPanel();
        QSignalSpy queries(page, &ContactListPageWidget::contactQueryStarted);
        TzButtonWidget *button = page->viewButton(view);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Leaves time for any queued reload to start, so a query count of zero means something.
        QTest::qWait(50);
        QCOMPARE(currentList(), page);
        // A view change redraws the same page without asking the database.
        QCOMPARE(queries.count(), 0);
        QVERIFY(TzAppState::instance().viewType == view);
        QVERIFY(page->listView()->viewType() == view);
        QVERIFY(!page->sortPanel()->isVisible());
        QCOMPARE(page->searchField()->text(), QStringLiteral("kept"));
        QCOMPARE(page->model().contacts.size(), 7);
        const TessaroTheme &theme = TessaroTheme::of(nullptr);
        // Only the chosen view's button carries the selected colour.
        QCOMPARE(page->viewButton(view)->options().color.rgba(), theme.secondaryText().rgba());
        for (ViewType other : {ViewType::card, ViewType::list, ViewType::grid})
            if (other != view)
                QCOMPARE(page->viewButton(other)->options().color.rgba(), theme.secondaryBackground().rgba());
    }

    void searchWaitsForAPauseInTyping()
    {
        auto *page = openList();
        QVERIFY(page);
        // The page's timers follow this clock, so time passes only through advance.
        ManualClock clock;
        QSignalSpy applied(page, &ContactListPageWidget::searchApplied);
        const int before = page->model().search.refilterCount();
        QPlainTextEdit *editor = page->searchField()->editor();
        editor->setFocus();
        // Each key is followed by 300 ms, shorter than the wait, so each key restarts it. After
        // 900 ms nothing has been applied.
        for (const char *key : {"A", "L", "p"}) {
            QTest::keyClicks(editor, QString::fromLatin1(key));
            clock.advance(300);
        }
        QCOMPARE(applied.count(), 0);
        // A search is applied 500 ms after the last key: nothing at 499 ms, once at 500 ms.
        clock.advance(199);  // 499 ms after the third key
        QCOMPARE(applied.count(), 0);
        // The proxy has not been filtered again either, not only the signal held back.
        QCOMPARE(page->model().search.refilterCount(), before);
        clock.advance(1);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(page->model().search.refilterCount(), before + 1);
        // "ALp" matches both alpha contacts regardless of case.
        QCOMPARE(shownAliases(page), (QStringList{QStringLiteral("Alpha one"), QStringLiteral("alpha Two")}));
        // Two more seconds bring no second application.
        clock.advance(2000);
        QCOMPARE(applied.count(), 1);
        // The clear icon shows every row at once and leaves the caret in the field.
        QTest::mouseClick(page->clearButton(), Qt::LeftButton, {}, page->clearButton()->rect().center());
        // Clearing shows all seven rows at once, with no clock advance.
        QCOMPARE(shownAliases(page).size(), 7);
        QCOMPARE(page->searchField()->text(), QString());
        QVERIFY(editor->hasFocus());
    }

    // ---- Connect, edit, remove ----------------------------------------------------

    void connectRecordsTheSessionAndOpensTheAddress_data()
    {
        QTest::addColumn<ViewType>("view");
        QTest::addColumn<int>("part");
        // The part is stored as an int because Part is not a declared meta-type.
        QTest::newRow("card body") << ViewType::card << int(ContactItemDelegate::Part::Body);
        QTest::newRow("list connect button") << ViewType::list << int(ContactItemDelegate::Part::Connect);
        QTest::newRow("thumbnail") << ViewType::grid << int(ContactItemDelegate::Part::Body);
    }
    void connectRecordsTheSessionAndOpensTheAddress()
    {
        QFETCH(ViewType, view);
        QFETCH(int, part);
        TzAppState::instance().viewType = view;
        auto *page = openList();
        QVERIFY(page);
        // Read before the click, so the case checks one new session and not a total.
        const int before = sessionsOf(m_beta);
        clickPart(page, m_beta, ContactItemDelegate::Part(part));
        QVERIFY(waitUntil([] { return !opened.isEmpty(); }));
        // The prefix followed by beta's number, 200.
        QCOMPARE(opened, QStringList{QStringLiteral("rdlink://connect/200")});
        // The address is opened first, then the connection is recorded.
        QVERIFY(waitUntil([&] { return sessionsOf(m_beta) == before + 1; }));
        QCOMPARE(currentList(), page);  // nothing navigates
    }

    // The address is the prefix followed by the ID, handed over as that text; one
    // that is refused, or that no program takes, is said so and goes into no history.
    void connectAddressTable_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("takes");
        // An empty value means nothing reached the opener.
        QTest::addColumn<QString>("handedOn");  // "" for nothing handed to the system
        // Compared with startsWith, because the message ends with the address.
        QTest::addColumn<QString>("message");   // the start of the error, "" for none
        const QString noProgram = QStringLiteral("No program opened this address: ");
        QTest::newRow("rdp://") << QStringLiteral("rdp://") << true << QStringLiteral("rdp://200") << QString();
        QTest::newRow("scheme:") << QStringLiteral("scheme:") << true << QStringLiteral("scheme:200") << QString();
        QTest::newRow("https://host/?id=") << QStringLiteral("https://host/?id=") << true
                                           << QStringLiteral("https://host/?id=200") << QString();
        // With no prefix, nothing is handed on and the user is sent to Settings.
        QTest::newRow("empty prefix") << QString() << true << QString()
                                      << QStringLiteral("No connection prefix is set. Enter it in Settings.");
        // A local path with a backslash is refused before the opener.
        QTest::newRow("drive path refused") << QStringLiteral("C:\\tools\\") << true << QString()
                                            << QStringLiteral("This address cannot be opened: ");
        // The address is handed on, but the opener reports that no program took it, so an error
        // follows.
        QTest::newRow("no program takes it") << QStringLiteral("rdp://") << false << QStringLiteral("rdp://200")
                                             << noProgram;
    }

    // The desktop's own opener (xdg-open) fails: said like a refused address,
    // and no history row.
    void failingDesktopOpenerWritesNoHistory()
    {
        TzAppState::instance().setConnectionUrlPrefix(QStringLiteral("rdp://"));
        auto *page = openList();
        QVERIFY(page);
        const int before = sessionsOf(m_beta);
        // Plays the desktop opener as a command that exits with status 3.
        FakeDesktopOpener fake("exit 3");
        // Removing the fake opener sends the address through the desktop opener, which fails. The
        // fake is put back right after the action.
        setUrlOpener({});
        QVERIFY(runRowAction(page, &ContactListPageWidget::connectContact, rowOf(page, m_beta)));
        setUrlOpener([](const QString &address) {
            opened << address;
            return openerTakes;
        });
        // No session row is written when the opening fails.
        QCOMPARE(sessionsOf(m_beta), before);
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("This address cannot be opened: rdp://200")});
        QCOMPARE(lastSnackBar()->backgroundColor, TessaroTheme::of(nullptr).error());
    }
    void connectAddressTable()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, takes);
        QFETCH(QString, handedOn);
        QFETCH(QString, message);
        TzAppState::instance().setConnectionUrlPrefix(prefix);
        // Reset to true right after the action, so later cases see a taking opener even if a check
        // below fails.
        openerTakes = takes;
        auto *page = openList();
        QVERIFY(page);
        const int before = sessionsOf(m_beta);
        QVERIFY(page->listView()->isVisible());
        QVERIFY(runRowAction(page, &ContactListPageWidget::connectContact, rowOf(page, m_beta)));
        openerTakes = true;
        QCOMPARE(opened, handedOn.isEmpty() ? QStringList() : QStringList{handedOn});
        // A row with no expected message is a successful connect, which adds exactly one session.
        const bool connected = message.isEmpty();
        QCOMPARE(sessionsOf(m_beta), before + (connected ? 1 : 0));
        if (connected) {
            QVERIFY(snackTexts().isEmpty());
            return;
        }
        QCOMPARE(snackTexts().size(), 1);
        const TzSnackBar bar = TzSnackBarHost::instance().history().first();
        // The full text is printed on failure.
        QVERIFY2(bar.text.startsWith(message), qPrintable(bar.text));
        QCOMPARE(bar.backgroundColor, TessaroTheme::of(nullptr).error());
    }

    void editOpensTheEditScreen()
    {
        auto *page = openList();
        QVERIFY(page);
        clickPart(page, m_beta, ContactItemDelegate::Part::Edit);
        QVERIFY(waitUntil([this] { return m_router->currentRouteName() == QStringLiteral("contactEditPage"); }));
        // The edit screen finds its contact through this app-state id.
        QCOMPARE(TzAppState::instance().contactID, m_beta);
    }

    // A book and a contact whose ids do not fit 32 bits (or a double): the list
    // of the book shows its contact, the edit and add buttons hand over the whole
    // ids. Another account, so that the other cases' lists stay as they are.
    void bigIdsReachTheScreens_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("past 2^31") << 31;
        QTest::newRow("past 2^53") << 53;
    }
    void bigIdsReachTheScreens()
    {
        QFETCH(int, bits);
        // A fresh account, so the big-id book never shows up in the owner's lists.
        signUp();
        // Both ids are moved past 2^bits, so a 32-bit int or a double would lose them.
        const qint64 book = moveToBigId(QStringLiteral("book"), insertBook(QStringLiteral("Far")), bits);
        const qint64 contact = moveToBigId(QStringLiteral("contact"), insertContact(book, 901, QStringLiteral("Far one")), bits);
        AppStateNotifier::instance().update(currentUser());
        auto &app = TzAppState::instance();
        app.listBookID = book;
        app.listName = QStringLiteral("Far");
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(shownIds(page), QList<qint64>{contact});
        // The edit click must hand the full 64-bit id to the edit screen.
        clickPart(page, contact, ContactItemDelegate::Part::Edit);
        QVERIFY(waitUntil([this] { return m_router->currentRouteName() == QStringLiteral("contactEditPage"); }));
        QCOMPARE(app.contactID, contact);
        // Reopening the list returns from the edit screen before the add button is tested.
        page = openList();
        QVERIFY(page);
        QWidget *fab = page->addContactButton();
        QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
        QVERIFY(waitUntil([this] { return m_router->currentRouteName() == QStringLiteral("contactAddPage"); }));
        // The add screen receives the listed book's full id.
        QCOMPARE(app.bookID, book);
        // Clears the book selection and signs in as the owner again for the later cases.
        selectAll();
        signIn(m_owner);
        AppStateNotifier::instance().update(currentUser());
    }

    void addContactHandsTheListedBook_data()
    {
        QTest::addColumn<bool>("allContacts");
        QTest::newRow("all contacts: book 0") << true;
        QTest::newRow("one book") << false;
    }
    void addContactHandsTheListedBook()
    {
        QFETCH(bool, allContacts);
        if (!allContacts)
            TzAppState::instance().listBookID = m_book;
        // A value the button must overwrite: 0 for All contacts, otherwise the listed book.
        TzAppState::instance().bookID = 12345;
        auto *page = openList();
        QVERIFY(page);
        QWidget *fab = page->addContactButton();
        QTest::mouseClick(fab, Qt::LeftButton, {}, fab->rect().center());
        QVERIFY(waitUntil([this] { return m_router->currentRouteName() == QStringLiteral("contactAddPage"); }));
        QCOMPARE(TzAppState::instance().bookID, allContacts ? 0 : m_book);
    }

    void removal_data()
    {
        QTest::addColumn<ViewType>("view");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<QString>("message");
        // The card view says "removed" and the list view says "deleted".
        QTest::newRow("confirmed in the card view") << ViewType::card << std::optional<bool>(true)
                                                    << QStringLiteral("Contact has been removed");
        QTest::newRow("confirmed in the list view") << ViewType::list << std::optional<bool>(true)
                                                    << QStringLiteral("Contact has been deleted");
        // Cancel and a dismissed dialog both keep the contact.
        QTest::newRow("cancelled") << ViewType::card << std::optional<bool>(false) << QString();
        QTest::newRow("dismissed") << ViewType::list << std::optional<bool>() << QString();
    }
    void removal()
    {
        QFETCH(ViewType, view);
        QFETCH(std::optional<bool>, answer);
        QFETCH(QString, message);
        // A fresh contact for each row, so the seeded seven stay for the other cases.
        const qint64 victim = insertContact(m_book, 900, QStringLiteral("Victim"));
        TzAppState::instance().viewType = view;
        auto *page = openList();
        QVERIFY(page);
        QPointer<ContactListPageWidget> old(page);
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(answer);
        clickPart(page, victim, ContactItemDelegate::Part::Remove);
        // Exactly one confirmation is asked before anything is removed.
        QVERIFY(waitUntil([&] { return dialogs.service().asked().size() == 1; }));
        const TzDialogRequest &q = dialogs.service().asked().first();
        QCOMPARE(q.title, QStringLiteral("Remove contact"));
        QCOMPARE(q.message, QStringLiteral("Are you sure to remove this contact?"));
        QCOMPARE(q.buttons[0].text, QStringLiteral("Cancel"));
        QCOMPARE(q.buttons[1].text, QStringLiteral("Remove"));
        // value_or(false) treats a dismissed dialog like Cancel.
        if (answer.value_or(false)) {
            // A confirmed removal opens a new list page.
            QVERIFY(waitUntil([&] { return currentList() && currentList() != old.data(); }));
            QVERIFY(waitUntil([] { return !TzSnackBarHost::instance().history().isEmpty(); }));
            const TzSnackBar bar = TzSnackBarHost::instance().history().first();
            QCOMPARE(bar.text, message);
            // Success snacks use accent3 with white text for 3000 ms.
            QCOMPARE(bar.backgroundColor, TessaroTheme::of(nullptr).accent3());
            QCOMPARE(bar.textColor, QColor(Qt::white));
            QCOMPARE(bar.durationMs, 3000);
            QVERIFY(!contactExists(victim));
            QVERIFY(waitUntil([] { return currentList()->hasFinishedLoading(); }));
            QCOMPARE(rowOf(currentList(), victim), -1);
        } else {
            // Waits for the row action to end, or for the page to go, before checking that nothing
            // happened.
            QVERIFY(waitUntil([&] { return !old || !old->rowActionRunning(victim); }));
            QCOMPARE(currentList(), page);
            QVERIFY(snackTexts().isEmpty());
            QVERIFY(contactExists(victim));
            // Removes the victim directly, so later rows and cases see the usual seven.
            must(QCoro::waitFor(ContactTable().remove([victim](PostgrestQuery q) { return q.eq(QStringLiteral("id"), victim); })),
                 "clean-up");
        }
    }

    void removalThatTheBackendRefusesSaysSo()
    {
        // The viewer's "All contacts" offers removal of a contact of the book
        // shared with the viewer's domain (the book allows removing), but the
        // owner takes the right away before the click.
        signIn(m_viewer);
        AppStateNotifier::instance().update(currentUser());
        selectAll();
        auto *page = openList();
        QVERIFY(page);
        QVERIFY(rowOf(page, m_domainContact) >= 0);
        // The rights read at loading allow removal in the domain-shared book.
        QVERIFY(page->model().contacts.bookRightsAt(rowOf(page, m_domainContact))->remove);
        // The right is taken away after loading, so the page still offers the removal and the
        // backend refuses it.
        QVERIFY(runSql(QStringLiteral("update public.book set share_contact_remove = false where id = %1")
                           .arg(m_domainBook)));
        ScopedScriptedDialogs dialogs;
        dialogs.service().answer(true);
        clickPart(page, m_domainContact, ContactItemDelegate::Part::Remove);
        QVERIFY(waitUntil([] { return !TzSnackBarHost::instance().history().isEmpty(); }));
        QCOMPARE(snackTexts(), QStringList{QStringLiteral("The contact could not be removed.")});
        QCOMPARE(TzSnackBarHost::instance().history().first().backgroundColor, TessaroTheme::of(nullptr).error());
        // A refused removal does not load the list again.
        QCOMPARE(currentList(), page);  // nothing to load again
        QVERIFY(contactExists(m_domainContact));
        // The domain right is restored for the other cases.
        QVERIFY(runSql(QStringLiteral("update public.book set share_contact_remove = true where id = %1")
                           .arg(m_domainBook)));
        signIn(m_owner);
        AppStateNotifier::instance().update(currentUser());
    }

    // Lists that mix books: each row's edit and remove follow the viewer's
    // rights in that row's book. Two accounts of the test's own: the viewer's
    // own contact, and a contact of a book the other account shares with the
    // viewer by name with the add right only.
    void mixedListsOfferEachBooksRights_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("all contacts") << QStringLiteral("all");
        QTest::newRow("favourites") << QStringLiteral("favourites");
        QTest::newRow("a tag") << QStringLiteral("tag");
    }
    void mixedListsOfferEachBooksRights()
    {
        QFETCH(QString, list);
        // New accounts for each row, so rows and other cases do not see each other's contacts.
        const Account sharer = signUp(uniqueDomain());
        const Account viewer = signUp(uniqueDomain());
        signIn(sharer);
        const qint64 shared = insertBook(QStringLiteral("Shared to add"));
        // Marked as a favourite, so the favourites row lists it together with the viewer's own.
        const qint64 theirs = insertContact(shared, 910001, QStringLiteral("Ćma cudza"), true);
        must(QCoro::waitFor(BookTable().update(QJsonObject{{QStringLiteral("shared"), true}},
                                               [shared](PostgrestQuery q) { return q.eq(QStringLiteral("id"), shared); })),
             "share");
        // The viewer may only add to this book: no edit, no remove.
        shareWith(shared, viewer.uid,
                  {{QStringLiteral("contact_add"), true}, {QStringLiteral("contact_edit"), false},
                   {QStringLiteral("contact_remove"), false}});
        signIn(viewer);
        AppStateNotifier::instance().update(currentUser());
        // The viewer's own book and contact, also a favourite, created after signing in as the
        // viewer.
        const qint64 own = insertContact(insertBook(QStringLiteral("Mine"), true), 910002,
                                         QStringLiteral("Łucja własna"), true);
        auto &app = TzAppState::instance();
        selectAll();
        if (list == QStringLiteral("favourites")) {
            app.listFavourites = true;
        } else if (list == QStringLiteral("tag")) {
            // A tag of the viewer's that holds both contacts.
            const qint64 tag = addTag(QStringLiteral("Both"));
            tagContact(tag, own);
            tagContact(tag, theirs);
            app.listTagID = tag;
        }
        // List view, where the edit and remove icons sit in each row.
        app.viewType = ViewType::list;
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(idSet(page), (QSet<qint64>{own, theirs}));
        ContactListView *view = page->listView();
        ContactItemDelegate *delegate = view->itemDelegate();
        for (const qint64 id : {own, theirs}) {
            const bool mine = id == own;
            const QModelIndex index = page->model().search.mapFromSource(page->model().contacts.index(rowOf(page, id)));
            const QRect r = view->visualRect(index);
            const auto g = delegate->geometry(r, index);
            // An empty rectangle means the icon is not drawn. Only the viewer's own row gets them.
            QCOMPARE(!g.edit.isEmpty(), mine);
            QCOMPARE(!g.remove.isEmpty(), mine);
            // Geometry without an index gives the full layout, that is where a remove icon would
            // be. On the shared row that spot is part of the body.
            const QPoint where = delegate->geometry(r).remove.center();  // where an own row's remove lies
            QCOMPARE(delegate->hitTest(r, where, index),
                     mine ? ContactItemDelegate::Part::Remove : ContactItemDelegate::Part::Body);
        }
        // Asked for anyway (a click that lands where the buttons would be), the
        // page neither edits nor asks to remove the shared contact.
        ScopedScriptedDialogs dialogs;
        // The refused removal ends at once: one end signal, no dialog and no deletion.
        QSignalSpy ended(page, &ContactListPageWidget::rowActionEnded);
        page->removeContact(rowOf(page, theirs));
        QCOMPARE(ended.count(), 1);
        QVERIFY(dialogs.service().asked().isEmpty());
        QVERIFY(contactExists(theirs));
        // Records screen pushes, so the case can show that an edit of the shared contact pushes
        // nothing.
        ScreenPushes pushes;
        page->editContact(rowOf(page, theirs));
        QVERIFY(pushes.routes().isEmpty());
        signIn(m_owner);
        AppStateNotifier::instance().update(currentUser());
    }

    // A mixed list read again in place (a save was noted) offers no edit or
    // remove while the new rights are being read: the rows come back first, and
    // the rights of the last loading no longer belong to them. Once the rights
    // are read, each row offers its book's again.
    void listReadAgainOffersNothingUntilItsRightsAreRead()
    {
        // Back to the test case's account once the held client has gone (it
        // leaves the client signed out), also when a check fails.
        const auto signBackIn = qScopeGuard([this] {
            signIn(m_owner);
            AppStateNotifier::instance().update(currentUser());
        });
        // Gives the page a client whose requests can be held back by a predicate until release.
        HeldRequests held;
        if (!held.isReady())
            QSKIP("no second gateway could be started (run the tests with scripts/test.sh)");
        // Same setup as the mixed-rights case, with a non-favourite shared contact.
        const Account sharer = signUp(uniqueDomain());
        const Account viewer = signUp(uniqueDomain());
        signIn(sharer);
        const qint64 shared = insertBook(QStringLiteral("Shared to add"));
        const qint64 theirs = insertContact(shared, 920001, QStringLiteral("Cudzy"));
        must(QCoro::waitFor(BookTable().update(QJsonObject{{QStringLiteral("shared"), true}},
                                               [shared](PostgrestQuery q) { return q.eq(QStringLiteral("id"), shared); })),
             "share");
        shareWith(shared, viewer.uid,
                  {{QStringLiteral("contact_add"), true}, {QStringLiteral("contact_edit"), false},
                   {QStringLiteral("contact_remove"), false}});
        signIn(viewer);
        AppStateNotifier::instance().update(currentUser());
        const qint64 own = insertContact(insertBook(QStringLiteral("Mine"), true), 920002, QStringLiteral("Własny"));
        selectAll();
        TzAppState::instance().viewType = ViewType::list;
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(idSet(page), (QSet<qint64>{own, theirs}));
        ContactListView *view = page->listView();
        ContactItemDelegate *delegate = view->itemDelegate();
        const auto indexOf = [&](qint64 id) {
            return page->model().search.mapFromSource(page->model().contacts.index(rowOf(page, id)));
        };
        // Whether the row's edit and remove icons are drawn.
        const auto offers = [&](qint64 id) {
            const QModelIndex index = indexOf(id);
            const auto g = delegate->geometry(view->visualRect(index), index);
            return std::pair{!g.edit.isEmpty(), !g.remove.isEmpty()};
        };
        QCOMPARE(offers(own), std::pair(true, true));
        QCOMPARE(offers(theirs), std::pair(false, false));
        // Where the own row's remove icon lies (the rows are read again in place).
        const QPoint ownRemove = delegate->geometry(view->visualRect(indexOf(own)), indexOf(own)).remove.center();

        // The rights of a mixed list are read from its books and the viewer's shares.
        held.hold([](const QUrl &url, const QStringList &) {
            return url.path() == QStringLiteral("/rest/v1/book") || url.path() == QStringLiteral("/rest/v1/book_share");
        });
        QSignalSpy shown(page, &ContactListPageWidget::contactsShown);
        // Makes the page read its list again in place.
        noteStoredWrite();
        // The rows have come back, and at least one rights read is being held.
        QVERIFY(waitUntil([&] { return shown.count() >= 1 && held.heldCount() >= 1; }));
        QVERIFY(!page->hasFinishedLoading());
        QCOMPARE(idSet(page), (QSet<qint64>{own, theirs}));
        // Until the rights are read, even the viewer's own row offers neither icon.
        QCOMPARE(offers(own), std::pair(false, false));
        QCOMPARE(offers(theirs), std::pair(false, false));
        // The spot where the own row's remove icon was now hits the body.
        QCOMPARE(delegate->hitTest(view->visualRect(indexOf(own)), ownRemove, indexOf(own)),
                 ContactItemDelegate::Part::Body);
        // The add button is hidden while the rights are not known.
        QVERIFY(!page->addContactButton()->isVisible());
        {
            // Asked for anyway, nothing is edited or removed.
            ScopedScriptedDialogs dialogs;
            ScreenPushes pushes;
            // Each removal ends at once, and no edit pushes a screen while the rights are unknown.
            for (const qint64 id : {own, theirs}) {
                QSignalSpy ended(page, &ContactListPageWidget::rowActionEnded);
                page->removeContact(rowOf(page, id));
                QCOMPARE(ended.count(), 1);
                page->editContact(rowOf(page, id));
            }
            QVERIFY(dialogs.service().asked().isEmpty());
            QVERIFY(pushes.routes().isEmpty());
            QVERIFY(contactExists(own) && contactExists(theirs));
        }

        // Once the rights are released and read, the own row offers both icons again and the add
        // button returns.
        held.release();
        QVERIFY(waitUntil([&] { return page->hasFinishedLoading(); }));
        QCOMPARE(offers(own), std::pair(true, true));
        QCOMPARE(offers(theirs), std::pair(false, false));
        QVERIFY(page->addContactButton()->isVisible());
    }

    // ---- Layout ------------------------------------------------------------------

    // The thumbnails' block sits in the middle of the list area: as much room at
    // its left as at its right.
    void thumbnailsAreCentred_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1000") << 1000;
        QTest::newRow("1280") << 1280;
        QTest::newRow("narrow 460") << 460;
    }
    void thumbnailsAreCentred()
    {
        QFETCH(int, width);
        TzAppState::instance().viewType = ViewType::grid;
        auto *page = openList(width);
        QVERIFY(page);
        ContactListView *view = page->listView();
        QCoreApplication::processEvents();
        // First finds the top of the first row of tiles. The second loop takes the left and right
        // edges of that row only.
        int left = INT_MAX, right = INT_MIN, top = INT_MAX;
        for (int i = 0; i < page->model().search.rowCount(); ++i) {
            const QRect cell = view->visualRect(page->model().search.index(i, 0));
            top = qMin(top, cell.top());
        }
        for (int i = 0; i < page->model().search.rowCount(); ++i) {
            const QRect cell = view->visualRect(page->model().search.index(i, 0));
            if (cell.top() != top)
                continue;  // the first row decides
            // Translated by the viewport's position, so the tile is in the view's coordinates, the
            // same as its width.
            const QRect tile = view->itemDelegate()->geometry(cell).body.translated(view->viewport()->pos());
            left = qMin(left, tile.left());
            right = qMax(right, tile.right());
        }
        const int scrollbar = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
        const int gapLeft = left;
        // right() is inclusive, hence the -1. For example, in a 1000 px view with no scroll bar,
        // tiles from 20 to 979 leave 20 px on each side.
        const int gapRight = view->width() - scrollbar - 1 - right;
        // Rounding in the layout may leave up to 2 px of difference between the two sides.
        QVERIFY2(qAbs(gapLeft - gapRight) <= 2,
                 qPrintable(QStringLiteral("left %1, right %2").arg(gapLeft).arg(gapRight)));
    }

    // Scrolled to its end, the list's last row stays clear of the add button.
    void lastRowClearsTheAddButton_data()
    {
        QTest::addColumn<ViewType>("view");
        QTest::newRow("cards") << ViewType::card;
        QTest::newRow("list") << ViewType::list;
    }
    void lastRowClearsTheAddButton()
    {
        QFETCH(ViewType, view);
        TzAppState::instance().viewType = view;
        // openList sets the height to 800, so the height is set to 420 again afterwards to make
        // the list scroll.
        m_router->view()->resize(1000, 420);
        auto *page = openList(1000);
        QVERIFY(page);
        m_router->view()->resize(1000, 420);
        QCoreApplication::processEvents();
        ContactListView *list = page->listView();
        QScrollBar *bar = list->verticalScrollBar();
        // The list must be able to scroll, or the check would prove nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const int last = page->model().search.rowCount() - 1;
        const QRect cell = list->visualRect(page->model().search.index(last, 0));
        // The cell is mapped from the viewport into page coordinates, to be compared with the add
        // button's geometry.
        const QRect onPage(list->viewport()->mapTo(page, cell.topLeft()), cell.size());
        QVERIFY2(!onPage.intersects(page->addContactButton()->geometry()),
                 qPrintable(QStringLiteral("row bottom %1, button top %2")
                                .arg(onPage.bottom())
                                .arg(page->addContactButton()->geometry().top())));
        // Puts back the usual height for the later cases.
        m_router->view()->resize(1000, 800);
    }

    void formFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        // 479 px still gets the side column, and 478 px switches to the drawer.
        QTest::newRow("479: side column") << 479 << false;
        QTest::newRow("478: drawer") << 478 << true;
        QTest::newRow("1280: side column") << 1280 << false;
    }
    void formFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        auto *page = openList(width);
        QVERIFY(page);
        QCOMPARE(page->width(), width);
        QCOMPARE(page->isNarrow(), narrow);
        QCOMPARE(page->menuButton()->isVisible(), narrow);
        QCOMPARE(page->sideColumn()->isVisible(), !narrow);
        // In the wide form the side column has its fixed width.
        if (!narrow)
            QCOMPARE(page->sideColumn()->width(), ContactListPageWidget::kSideColumnWidth);
        if (narrow) {
            QTest::mouseClick(page->menuButton(), Qt::LeftButton, {}, page->menuButton()->rect().center());
            QVERIFY(waitUntil([&] { return page->isDrawerOpen(); }));
            // The drawer is closed so it does not cover the next case's page.
            page->closeDrawer();
        }
    }

    // A protected book this run had unlocked gets a new password: the next list of
    // it forgets the unlock and asks for the password again over the list.
    void aLostUnlockIsAskedForAgain()
    {
        signIn(m_sharer);
        // The sharer creates a shared book with password "first".
        const qint64 book = addBook(QStringLiteral("Locked ") + randomToken().left(4),
                                    QJsonObject{{QStringLiteral("shared"), true},
                                                {QStringLiteral("password"), QStringLiteral("first")}});
        insertContact(book, 800001, QStringLiteral("Behind a password"));
        shareWith(book, m_viewer.uid);
        signIn(m_viewer);
        AppStateNotifier::instance().update(currentUser());
        const QJsonObject args{{QStringLiteral("book_id"), book}, {QStringLiteral("password"), QStringLiteral("first")}};
        // The password is verified as the viewer, and the book is added to the unlocked set as an
        // unlock would.
        auto verifying = SupaTessaro::client().rpc(QStringLiteral("verify_book_password"), args);
        const auto verified = QCoro::waitFor(std::move(verifying));
        QVERIFY(verified && verified->toBool());
        auto &app = TzAppState::instance();
        app.addToSharedBooks(book);
        app.listBookID = book;
        app.listShared = true;
        auto *page = openList();
        QVERIFY(page);
        QCOMPARE(page->model().contacts.size(), 1);
        // An unlocked book lists its contact without a prompt.
        QVERIFY(!openPasswordPrompt());

        // The password is changed behind the app's back.
        QVERIFY(runSql(QStringLiteral("update public.book set password = 'second' where id = %1").arg(book)));
        page = openList();
        QVERIFY(page);
        QVERIFY(waitUntil([] { return openPasswordPrompt() != nullptr; }));
        // The next list asks for this book's password, drops it from the unlocked set and shows no
        // contacts.
        QCOMPARE(app.passwordBookID, book);
        QVERIFY(!app.sharedBooks.contains(book));
        QCOMPARE(page->model().contacts.size(), 0);
        // The prompt is dismissed, and the case waits for it to close before the router's window
        // is made active again.
        openPasswordPrompt()->reject();
        QVERIFY(waitUntil([] { return openPasswordPrompt() == nullptr; }));
        m_router->view()->activateWindow();
        signIn(m_owner);
        AppStateNotifier::instance().update(currentUser());
    }
};

// Builds the QApplication that the widgets need and runs every private slot as a test, with its
// _data rows.
QTEST_MAIN(ContactListPageTest)
#include "contact_list_page_test.moc"
