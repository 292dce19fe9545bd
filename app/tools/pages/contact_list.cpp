/*
 * Builds the contact list page for screenshots in its card, list and thumbnail views, with a sort
 * panel, with books of mixed rights, and after a failed load. Each state sets TzAppState's view
 * and list fields, fills a ContactListPageFixture with rows, rights and a side panel factory, and
 * hands it to the page. The avatars are drawn here and put into AvatarCache under the URLs the
 * rows carry. The side panel is built either from fixture books, groups and a tag, or in its
 * failed state. The list at the end pairs each state's name with its function.
 */
#include "screenshot_registry.h"

#include "app_state.h"
#include "contact_list_page/contact_list_page_widget.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "contact_list_page/side_panel/side_panel_data.h"
#include "tessaro/widgets/avatar_cache.h"

#include <QJsonObject>
#include <QPainter>

namespace {

QImage avatarPicture(const QColor &color, const QString &initials)
{
    // A 200 x 200 square in the given colour with the initials centred in bold white, 80 pixels
    // high.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(80);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, initials);
    return image;
}

QList<ContactListViewRow> rows()
{
    struct C
    {
        const char *alias;
        qint64 cid;
        const char *picture;  // none: the placeholder shows
    };
    // Twelve contacts: one with no alias, one with an alias far wider than a card, and two without
    // a picture. The six picture letters are reused, so several rows share an avatar.
    const C contacts[] = {
        {"Reception desk", 482193056, "a"},
        {"Accounting - Anna Kowalska", 129384756, "b"},
        {"", 550020011, "c"},
        {"Build server in the basement rack, second shelf from the top, next to the backup unit", 901234567, nullptr},
        {"CEO laptop", 318273645, "d"},
        {"Warehouse scanner", 777111222, "e"},
        {"Meeting room", 612345987, "f"},
        {"Sales", 443322110, nullptr},
        {"Support 1", 100200300, "a"},
        {"Support 2", 100200301, "b"},
        {"Printer PC", 246813579, "c"},
        {"Kiosk", 135792468, "d"},
    };
    // One colour per picture letter, a to f, in order.
    const QColor colors[] = {QColor(0xFF3F7CAC), QColor(0xFF5B8E7D), QColor(0xFFBC4B51), QColor(0xFF8E7DBE),
                             QColor(0xFFF4A259), QColor(0xFF2D3047)};
    auto &cache = AvatarCache::instance();
    // Each of the six URLs gets its picture in the cache before any row is built. For i = 2 the
    // URL ends in "c.png" and the picture shows "C".
    for (int i = 0; i < 6; ++i) {
        const QString url = QStringLiteral("https://fixture.example/avatar/%1.png").arg(QChar(u'a' + i));
        cache.insertImage(url, avatarPicture(colors[i], QString(QChar(u'A' + i))));
    }
    QList<ContactListViewRow> out;
    // Row ids run from 1 to 12 in the order of the table.
    qint64 id = 1;
    for (const C &c : contacts) {
        QJsonObject o{{QStringLiteral("id"), id++},
                      {QStringLiteral("cid"), c.cid},
                      {QStringLiteral("alias"), QString::fromUtf8(c.alias)},
                      {QStringLiteral("hidden"), false}};
        if (c.picture)
            o.insert(QStringLiteral("avatar_url"),
                     QStringLiteral("https://fixture.example/avatar/%1.png").arg(QString::fromLatin1(c.picture)));
        out.append(ContactListViewRow(o));
    }
    return out;
}

ContactListSidePanel *failedPanel(bool drawer, QWidget *parent)
{
    // The panel's data is put into its failed-load state before the panel is built on it.
    auto *data = new SidePanelData(QStringLiteral("uid"), QStringLiteral("ann@corp.example"));
    data->showFailedLoad();
    return new ContactListSidePanel(drawer, data, parent);
}

ContactListSidePanel *fixturePanel(bool drawer, QWidget *parent)
{
    auto *data = new SidePanelData(QStringLiteral("uid"), QStringLiteral("ann@corp.example"));
    // Books in the panel have no password and report both contacts and groups.
    auto book = [](qint64 id, const char *name, bool isDefault) {
        return BookListViewRow(QJsonObject{{QStringLiteral("id"), id},
                                           {QStringLiteral("name"), QString::fromUtf8(name)},
                                           {QStringLiteral("default"), isDefault},
                                           {QStringLiteral("password"), QString()},
                                           {QStringLiteral("has_contacts"), true},
                                           {QStringLiteral("has_groups"), true}});
    };
    QHash<qint64, QList<GroupListViewRow>> groups;
    // Book 1 has the one group "Servers"; book 2 has an empty group list.
    groups.insert(1, {GroupListViewRow(QJsonObject{{QStringLiteral("id"), 11},
                                                   {QStringLiteral("book_id"), 1},
                                                   {QStringLiteral("name"), QStringLiteral("Servers")},
                                                   {QStringLiteral("has_contacts"), true}})});
    groups.insert(2, {});
    // Two books with book 1 as the default, and one tag. The two empty lists are passed as they
    // are.
    data->showRows({book(1, "Office", true), book(2, "Home", false)}, {}, {},
                   {TagRow(QJsonObject{{QStringLiteral("id"), 40}, {QStringLiteral("name"), QStringLiteral("urgent")}})},
                   groups);
    return new ContactListSidePanel(drawer, data, parent);
}

QWidget *listPage(ViewType view, bool sortPanel)
{
    // The view type and list are set before the page is built. Book 1 and its name match the
    // panel's default book.
    auto &app = TzAppState::instance();
    app.viewType = view;
    app.listBookID = 1;
    app.listName = QStringLiteral("Office");
    ContactListPageFixture fixture;
    fixture.rows = rows();
    fixture.showSortPanel = sortPanel;
    fixture.sidePanel = fixturePanel;
    return new ContactListPageWidget(std::move(fixture));
}

// "All contacts" of an account with its own book (1) and a book another
// account shares with it to add only (2), Polish names in the order the
// database's sort key gives them: the shared book's rows offer neither edit
// nor remove.
QWidget *mixedRightsPage(ViewType view)
{
    auto &app = TzAppState::instance();
    app.viewType = view;
    // The selection a run starts with: its heading is in the language shown.
    app.clearUserScopedState();
    // Thirteen names mixing case and Polish letters. Ids 3, 6, 9 and 12 go to book 2 and the rest
    // to book 1, so the shared book's rows are spread through the list.
    const char *names[] = {"adam", "Bartek", "Cezary", "Ćma", "Ewa", "ewa", "Lena",
                           "Łukasz", "Maria", "Ola", "Śliwa Zofia", "Żaneta", "Zenon"};
    ContactListPageFixture fixture;
    qint64 id = 1;
    for (const char *name : names) {
        // cid is 300100200 plus the row id, so row 1 has 300100201.
        fixture.rows.append(ContactListViewRow(QJsonObject{{QStringLiteral("id"), id},
                                                           {QStringLiteral("cid"), 300100200 + id},
                                                           {QStringLiteral("alias"), QString::fromUtf8(name)},
                                                           {QStringLiteral("book_id"), id % 3 == 0 ? 2 : 1},
                                                           {QStringLiteral("hidden"), false}}));
        ++id;
    }
    // Book 1 has the rights of an own list; book 2 has only the first of the three flags set.
    fixture.bookRights = QHash<qint64, contactlist::Rights>{{1, contactlist::ownListRights()},
                                                            {2, contactlist::Rights{true, false, false}}};
    fixture.sidePanel = fixturePanel;
    return new ContactListPageWidget(std::move(fixture));
}

// The server did not answer: neither the list nor the panel could load.
QWidget *loadFailedPage()
{
    auto &app = TzAppState::instance();
    app.viewType = ViewType::card;
    app.listBookID = 1;
    app.listName = QStringLiteral("Office");
    ContactListPageFixture fixture;
    // Adding is turned off, the panel factory builds the failed panel, and the page is told of the
    // failure after it exists.
    fixture.canAdd = false;
    fixture.sidePanel = failedPanel;
    auto *page = new ContactListPageWidget(std::move(fixture));
    page->showLoadFailure();
    return page;
}

}  // namespace

// The thumbnail state uses ViewType::grid. The sort panel state is the card view with the panel
// shown.
VORLUNE_SCREENSHOT_PAGE("contact-list-load-failed", loadFailedPage);
VORLUNE_SCREENSHOT_PAGE("contact-list-cards", [] { return listPage(ViewType::card, false); });
VORLUNE_SCREENSHOT_PAGE("contact-list-list", [] { return listPage(ViewType::list, false); });
VORLUNE_SCREENSHOT_PAGE("contact-list-thumbnails", [] { return listPage(ViewType::grid, false); });
VORLUNE_SCREENSHOT_PAGE("contact-list-mixed-rights-cards", [] { return mixedRightsPage(ViewType::card); });
VORLUNE_SCREENSHOT_PAGE("contact-list-mixed-rights-list", [] { return mixedRightsPage(ViewType::list); });
VORLUNE_SCREENSHOT_PAGE("contact-list-sort-panel", [] { return listPage(ViewType::card, true); });
