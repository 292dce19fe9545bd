/*
 * Builds side-panel pages from fixed sample data. fixture and polishFixture each create a new
 * SidePanelData and fill it with one showRows call: own books, shared books, a further book list,
 * tags, and groups keyed by book id. PanelHost places a ContactListSidePanel over that data on the
 * left of a painted background, in drawer or column form. It can first mark the data as failed and
 * can scroll the panel to its end once shown. PromptHost centres a BookPasswordWidget over the
 * background, darkened by a translucent black fill.
 */
#include "screenshot_registry.h"

#include "components/forms/book/book_password_widget.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "tessaro/theme/tessaro_theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QJsonObject>
#include <QPainter>

namespace {

// Every sample book is marked as having both contacts and groups. isDefault and password are
// optional, so most calls give only an id and a name.
QJsonObject book(qint64 id, const char *name, bool isDefault = false, const char *password = "")
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), QString::fromUtf8(name)},
                       {QStringLiteral("default"), isDefault},
                       {QStringLiteral("password"), QString::fromUtf8(password)},
                       {QStringLiteral("has_contacts"), true},
                       {QStringLiteral("has_groups"), true}};
}

// Each group carries its owning book's id in book_id, and the fixtures pass the same id that keys
// it in the groups hash.
GroupListViewRow group(qint64 id, qint64 bookId, const char *name)
{
    return GroupListViewRow(QJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("book_id"), bookId},
                                        {QStringLiteral("name"), QString::fromUtf8(name)},
                                        {QStringLiteral("has_contacts"), false}});
}

SidePanelData *fixture()
{
    auto *data = new SidePanelData(QStringLiteral("uid"), QStringLiteral("ann@corp.example"));
    // Eight U+2022 bullet characters, used as the second shared book's password, so one shared
    // entry has a non-empty password and the other an empty one.
    const QString marker(8, QChar(0x2022));
    // Keyed by book id. Keys 1, 2, 3, 20, 21 and 30 cover every own, shared and third-list book
    // below, and book 2 gets an empty list.
    QHash<qint64, QList<GroupListViewRow>> groups;
    groups.insert(1, {group(11, 1, "Servers"), group(12, 1, "Workstations in the north wing")});
    groups.insert(3, {group(31, 3, "Reception")});
    groups.insert(20, {group(201, 20, "Support desk")});
    groups.insert(30, {group(301, 30, "Floor 2")});
    groups.insert(2, {});
    groups.insert(21, {group(211, 21, "Accounting")});
    // Arguments in order: own books, shared books, a third book list, tags, then the groups.
    // Several names are long relative to the panel's fixed width.
    data->showRows({BookListViewRow(book(1, "Work", true)), BookListViewRow(book(2, "Home")),
                    BookListViewRow(book(3, "Customers of the branch office"))},
                   {BookShareListViewRow(QJsonObject{{QStringLiteral("book_id"), 20},
                                                     {QStringLiteral("book_name"), QStringLiteral("Team machines")},
                                                     {QStringLiteral("password"), QString()}}),
                    BookShareListViewRow(QJsonObject{{QStringLiteral("book_id"), 21},
                                                     {QStringLiteral("book_name"), QStringLiteral("Protected book of the finance team")},
                                                     {QStringLiteral("password"), marker}})},
                   {BookListViewRow(book(30, "Company computers"))},
                   {TagRow(QJsonObject{{QStringLiteral("id"), 40}, {QStringLiteral("name"), QStringLiteral("urgent")}}),
                    TagRow(QJsonObject{{QStringLiteral("id"), 41},
                                       {QStringLiteral("name"), QStringLiteral("machines that need an update soon")}})},
                   groups);
    return data;
}

TagRow tag(qint64 id, const char *name)
{
    return TagRow(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromUtf8(name)}});
}

// Polish names, each list in the order the backend gives it: the default book
// first, then by the reader's sort key.
SidePanelData *polishFixture()
{
    auto *data = new SidePanelData(QStringLiteral("uid"), QStringLiteral("ann@firma.example"));
    QHash<qint64, QList<GroupListViewRow>> groups;
    groups.insert(1, {group(11, 1, "ala"), group(12, 1, "Biuro"), group(13, 1, "Ćwiczenia"), group(14, 1, "Łódź"),
                      group(15, 1, "zebra"), group(16, 1, "Żółw")});
    groups.insert(2, {});
    groups.insert(3, {group(31, 3, "Śródmieście")});
    // Every book id passed to showRows below (1 to 5, 20, 21 and 30) has an entry, and the entry
    // is empty where the book has no groups.
    groups.insert(4, {});
    groups.insert(5, {});
    groups.insert(20, {group(201, 20, "Serwery")});
    groups.insert(21, {});
    groups.insert(30, {group(301, 30, "Piętro 2")});
    data->showRows({BookListViewRow(book(1, "Żółw", true)), BookListViewRow(book(2, "ala")),
                    BookListViewRow(book(3, "Biuro")), BookListViewRow(book(4, "Ćwiczenia")),
                    BookListViewRow(book(5, "Łódź"))},
                   {BookShareListViewRow(QJsonObject{{QStringLiteral("book_id"), 20},
                                                     {QStringLiteral("book_name"), QStringLiteral("Apteka Źródło")},
                                                     {QStringLiteral("password"), QString()}}),
                    BookShareListViewRow(QJsonObject{{QStringLiteral("book_id"), 21},
                                                     {QStringLiteral("book_name"), QStringLiteral("Gdańsk")},
                                                     {QStringLiteral("password"), QString()}})},
                   {BookListViewRow(book(30, "Łączność firmowa"))},
                   {tag(40, "ala"), tag(41, "ćma"), tag(42, "pilne"), tag(43, "Ptag"), tag(44, "serwer"), tag(45, "VIP"),
                    tag(46, "Zebra")},
                   groups);
    return data;
}

// The panel at its own width on the left of the page, as the page places it.
class PanelHost : public QWidget
{
public:
    // drawer selects the narrower 304-pixel width, otherwise 350. scrolledToEnd is kept for
    // showEvent, loadFailed marks the data as failed before the panel is built, and polish swaps
    // in polishFixture.
    explicit PanelHost(bool drawer, bool scrolledToEnd = false, bool loadFailed = false, bool polish = false)
        : m_toEnd(scrolledToEnd)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        SidePanelData *data = polish ? polishFixture() : fixture();
        // showFailedLoad is called before the panel is constructed, so the panel is created over
        // data already in the failed state.
        if (loadFailed)
            data->showFailedLoad();
        auto *panel = new ContactListSidePanel(drawer, data, this);
        panel->setFixedWidth(drawer ? 304 : 350);
        row->addWidget(panel);
        // The stretch keeps the panel on the left and leaves the rest of the row empty.
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Fills the whole host, so the area to the right of the panel shows the theme's secondary
        // background.
        QPainter(this).fillRect(rect(), TessaroTheme::of(this).secondaryBackground());
    }
    void showEvent(QShowEvent *) override
    {
        if (!m_toEnd)
            return;
        // The lower half of the panel: tags, connection history and the foot.
        QTimer::singleShot(150, this, [this] {
            if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("sidePanelScroll")))
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    }

private:
    bool m_toEnd = false;
};

// The prompt centred on a page.
class PromptHost : public QWidget
{
public:
    PromptHost()
    {
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(new BookPasswordWidget(this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), TessaroTheme::of(this).secondaryBackground());
        // Black at alpha 0x60, painted over the background, darkens the page behind the centred
        // prompt.
        p.fillRect(rect(), QColor(0, 0, 0, 0x60));
    }
};

}  // namespace

// The positional flags are drawer, scrolledToEnd, loadFailed and polish. Each page sets at most
// one of the flags after drawer.
VORLUNE_SCREENSHOT_PAGE("side-panel-column", [] { return new PanelHost(false); });
VORLUNE_SCREENSHOT_PAGE("side-panel-drawer", [] { return new PanelHost(true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-column-end", [] { return new PanelHost(false, true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-drawer-end", [] { return new PanelHost(true, true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-column-load-failed", [] { return new PanelHost(false, false, true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-drawer-load-failed", [] { return new PanelHost(true, false, true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-column-polish", [] { return new PanelHost(false, false, false, true); });
VORLUNE_SCREENSHOT_PAGE("side-panel-drawer-polish", [] { return new PanelHost(true, false, false, true); });
VORLUNE_SCREENSHOT_PAGE("book-password", [] { return new PromptHost(); });
