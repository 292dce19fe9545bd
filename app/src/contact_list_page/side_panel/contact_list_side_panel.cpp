/*
 * Builds the contact list's side panel, in a column form or a drawer form: fixed entries, the
 * user's own books with their groups, books shared by name and by domain with their groups, tags,
 * and a foot with history and links. SidePanelData holds the lists, and each of its change signals
 * rebuilds only its own section. Each book's group box is kept in m_groupBoxes, so a groups change
 * refills just those boxes. A PanelScrollKeeper holds the scroll place while lists reload, and
 * picks and scrolls record the chosen place so the next panel of the same form starts there. A
 * pick writes the selection into the app state and pushes the contact list screen, though a shared
 * book may first confirm an unlock or ask for its password.
 */
#include "contact_list_page/side_panel/contact_list_side_panel.h"

#include "components/forms/book/book_password_model.h"

#include "app_state.h"
#include "auth/supabase_auth/supabase_user.h"
#include "backend/build_settings.h"
#include "components/flow/backend_errors.h"
#include "components/forms/book/book_password_model.h"
#include "components/forms/book/book_password_widget.h"
#include "components/frame/load_again_notice.h"
#include "components/flow/screen_navigation.h"
#include "contact_list_page/side_panel/side_panel_items.h"
#include "contact_list_page/side_panel/side_panel_removals.h"
#include "contact_list_page/side_panel/side_panel_scroll.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/utils/utils.h"
#include "tessaro/widgets/auto_size_text.h"
#include "tessaro/widgets/tessaro_icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace side_panel_items;

namespace {

// Default spacing between the rows of every column that columnLayout builds.
constexpr int kItemGap = 3;
// Bottom margin of each book block, which sets it apart from the next book.
constexpr int kBlockEnd = 5;
// Indent handed to PanelRow::Look for group lines; tag lines use kTagIndent the same way.
constexpr int kGroupIndent = 41;
constexpr int kTagIndent = 40;

// Looks the Latin-1 key up through tzText at build time, so a rebuild after a language change
// picks up the new text.
QString keyText(const char *key) { return tzText(QString::fromLatin1(key)); }

// One line of text that shrinks from `size` down to `minSize` to fit.
AutoSizeText *shrinkingName(const QString &text, int size, int minSize, QWidget *parent)
{
    auto *label = new AutoSizeText(text, parent);
    // Labels from both helpers carry the object name "name", so a row's label can be found by one
    // name whatever kind it is.
    label->setObjectName(QStringLiteral("name"));
    TextStyle style = TessaroTheme::of(parent).bodyLarge();
    style.font.setPixelSize(size);
    label->setTextStyle(style);
    label->setMinFontSize(minSize);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Takes the row's free width while keeping its hinted height, so fitting a long name changes
    // the font size and not the row.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
}

// Makes a fixed-size label for texts that should not shrink.
QLabel *plainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("name"));
    // Plain text, so a name containing markup characters shows as written.
    label->setTextFormat(Qt::PlainText);
    style.applyTo(label);
    // Mouse events pass through to the PanelRow underneath, so a tap on the text counts as a tap
    // on the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Installs a vertical layout on w with no margins; spacing defaults to kItemGap.
QVBoxLayout *columnLayout(QWidget *w, int spacing = kItemGap)
{
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The drawer's logo, its corners rounded.
class LogoImage : public QWidget
{
public:
    explicit LogoImage(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("logo"));
        // Fixed at 200 by 34, and the picture is stretched to that rectangle.
        setFixedSize(200, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The picture is loaded on each paint according to the theme, so a theme switch shows the
        // other image at the next repaint.
        const bool dark = TessaroTheme::of(this).isDark();
        const QPixmap logo(dark ? QStringLiteral(":/assets/images/vorlune-logo-dark.png")
                                : QStringLiteral(":/assets/images/vorlune-logo-light.png"));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // The rounded clip with radius 8 applies to both the picture and the text drawn in its
        // place.
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        if (!logo.isNull()) {
            p.drawPixmap(rect(), logo);
            return;
        }
        // Without the picture (a build without the image assets) the name stands in.
        p.setPen(TessaroTheme::of(this).primaryText());
        p.setFont(TextStyles::make(QStringLiteral("Outfit"), 24, 600, std::nullopt).font);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vorlune"));
    }
};

// A removal run by its button (busy meanwhile): its end is told, also once the
// panel has gone (a delete may have gone out), and the panel's lists load again
// once it went through.
QCoro::Task<void> removeThenReload(QCoro::Task<Removal> removal, QPointer<SidePanelData> data,
                                   SidePanelData::Removal removed)
{
    // The removal is awaited first; its end is always reported, while the reload needs the data
    // object to still exist, which the QPointer checks.
    const Removal end = co_await std::move(removal);
    side_panel_removals::tellRemoval(end);
    // Only a Removed outcome reloads, so a cancelled or failed removal leaves the lists as they
    // are.
    if (data && end.outcome == RemovalOutcome::Removed)
        data->reloadAfterRemoval(removed);
}

}  // namespace

// Delegates with the signed-in user's uid and email.
ContactListSidePanel::ContactListSidePanel(bool drawerForm, QWidget *parent)
    : ContactListSidePanel(drawerForm, currentUserUid(), currentUserEmail(), parent)
{
}

ContactListSidePanel::ContactListSidePanel(bool drawerForm, const QString &userId, const QString &userEmail,
                                           QWidget *parent)
    : QWidget(parent), m_form(SidePanelForm::of(drawerForm))
{
    // The data object is parented to the panel and dies with it.
    m_data = new SidePanelData(userId, userEmail, this);
    // Only this constructor sets the flag readAgain checks, so a panel built around handed-in data
    // is not reloaded by it.
    m_readsBackend = true;
    setUp();
    // The load starts after setUp, so the change signals are already connected when results
    // arrive.
    m_data->loadAll();
}

void ContactListSidePanel::readAgain()
{
    if (!m_readsBackend)
        return;
    // The lists go to spinners meanwhile: the chosen entry is held where it is.
    if (!m_scrollKeeper->holds())
        if (const auto place = m_scrollKeeper->placeOf(entryNamesOf(currentSelection(TzAppState::instance()))))
            m_scrollKeeper->hold(*place);
    m_data->loadAll();
}

// Takes handed-in data, reparents it so the panel owns it, and starts no load of its own.
ContactListSidePanel::ContactListSidePanel(bool drawerForm, SidePanelData *data, QWidget *parent)
    : QWidget(parent), m_form(SidePanelForm::of(drawerForm)), m_data(data)
{
    m_data->setParent(this);
    setUp();
}

void ContactListSidePanel::setUp()
{
    setObjectName(m_form.drawer ? QStringLiteral("sidePanelDrawer") : QStringLiteral("sidePanelColumn"));
    setAutoFillBackground(true);
    // The frame must exist first: the scroll keeper wraps m_scroll.
    buildFrame();
    m_scrollKeeper = new PanelScrollKeeper(m_scroll);
    // Wherever the panel moves (the user, or the place held), the next panel of
    // this form starts there: a save's new page is made before this one goes.
    connect(m_scroll->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] {
        // A hidden panel records nothing, so its scroll changes do not overwrite the visible
        // panel's place.
        if (isVisible())
            rememberPlace(entryNamesOf(currentSelection(TzAppState::instance())));
    });
    // A place remembered earlier for this form and the current selection is held, so the new panel
    // opens where the last one was.
    if (const auto place = chosenPlace(m_form.drawer, entryNamesOf(currentSelection(TzAppState::instance()))))
        m_scrollKeeper->hold(*place);
    connect(m_data, &SidePanelData::ownBooksChanged, this, &ContactListSidePanel::rebuildOwnBooks);
    connect(m_data, &SidePanelData::sharedByNameChanged, this, &ContactListSidePanel::rebuildSharedByName);
    connect(m_data, &SidePanelData::sharedByDomainChanged, this, &ContactListSidePanel::rebuildSharedByDomain);
    connect(m_data, &SidePanelData::tagsChanged, this, &ContactListSidePanel::rebuildTags);
    connect(m_data, &SidePanelData::groupsChanged, this, &ContactListSidePanel::refillGroups);
    connect(m_data, &SidePanelData::failuresChanged, this, &ContactListSidePanel::showFailures);
    connect(m_data, &SidePanelData::loadFailed, this,
            [](BackendFailure failure) { showBackendFailure(failure, BackendOperation::Read); });
    // Sets the notice once from the current state, since failuresChanged only reports later
    // changes.
    showFailures();
    // Shown again (back from another screen, the drawer opened again): what failed
    // is asked for again, so nothing waits for a restart once the backend answers.
    whenShownAgain(this, [this] {
        if (m_data->hasFailures())
            m_data->reloadFailed();
    });
    // Texts and explicit colours follow the language and the theme.
    bindRefresh(this, [this] { rebuildAll(); });
}

void ContactListSidePanel::buildFrame()
{
    auto *outer = new QVBoxLayout(this);
    // The drawer leaves 50 pixels above its header; the column uses 8 on all sides except the
    // bottom.
    outer->setContentsMargins(8, m_form.drawer ? 50 : 8, 8, 0);
    outer->setSpacing(8);
    if (m_form.drawer)
        outer->addWidget(buildDrawerHeader());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sidePanelScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("sidePanelContent"));
    // As wide as the panel: long names shrink and are cut, nothing scrolls sideways.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = columnLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    m_fixed = newSection();
    // The notice's button reloads only the lists that failed.
    m_notice = new LoadAgainNotice(QStringLiteral("pn5r1lzc"), now([this] { m_data->reloadFailed(); }), this);
    m_own = newSection();
    m_sharedByName = newSection();
    m_sharedByDomain = newSection();
    m_tags = newSection();
    m_foot = newSection();
    // The order here is the order on screen: fixed entries, notice, own books, shared by name,
    // shared by domain, tags, foot. The cast lets the notice share one initializer list with plain
    // widgets.
    for (QWidget *s : {m_fixed, static_cast<QWidget *>(m_notice), m_own, m_sharedByName, m_sharedByDomain, m_tags, m_foot}) {
        s->setParent(content);
        column->addWidget(s);
    }
    m_fixed->setObjectName(QStringLiteral("fixedEntries"));
    m_own->setObjectName(QStringLiteral("ownBooks"));
    m_sharedByName->setObjectName(QStringLiteral("sharedByName"));
    m_sharedByDomain->setObjectName(QStringLiteral("sharedByDomain"));
    m_tags->setObjectName(QStringLiteral("tags"));
    m_foot->setObjectName(QStringLiteral("foot"));
    // The stretch keeps the sections at the top when they are shorter than the scroll area.
    column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
}

// Builds the drawer's header row: logo on the left, then settings and account buttons that push
// their pages.
QWidget *ContactListSidePanel::buildDrawerHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("drawerHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new LogoImage(header));
    row->addStretch(1);
    const TessaroIconButton::Options opts{30, 40, Qt::transparent, Qt::transparent, 0};
    auto *settings = new TessaroIconButton(TzIcon::named(QStringLiteral("settings"), 24), now([this] {
        push("settingsPage");
    }), opts, header);
    settings->setObjectName(QStringLiteral("settings"));
    auto *account = new TessaroIconButton(TzIcon::named(QStringLiteral("account_circle"), 24), now([this] {
        push("accountPage");
    }), opts, header);
    account->setObjectName(QStringLiteral("account"));
    row->addWidget(settings);
    row->addWidget(account);
    return header;
}

QWidget *ContactListSidePanel::newSection()
{
    // Parented to the panel only until buildFrame moves it into the scroll content.
    auto *section = new QWidget(this);
    columnLayout(section);
    return section;
}

// Empties a section's layout and forgets the group boxes that lived in it.
void ContactListSidePanel::clearSection(QWidget *section)
{
    // Group boxes inside the section go with it.
    for (auto it = m_groupBoxes.begin(); it != m_groupBoxes.end();) {
        // (isAncestorOf() counts the widget itself; a box being refilled stays.)
        if (!it->box || (it->box != section && section->isAncestorOf(it->box)))
            it = m_groupBoxes.erase(it);
        else
            ++it;
    }
    QLayout *layout = section->layout();
    // takeAt(0) repeats until the layout is empty; each widget is hidden at once and deleted once
    // control returns to the event loop, so a row whose own signal led here is not destroyed while
    // its handler still runs.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void ContactListSidePanel::showFailures()
{
    // The notice shows exactly while some list has failed.
    m_notice->setVisible(m_data->hasFailures());
}

void ContactListSidePanel::rebuildAll()
{
    // With auto-fill on, the Window colour is what paints the panel, so it is reset here to follow
    // the theme.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, TessaroTheme::of(this).primaryBackground());
    setPalette(pal);
    // Rebuilds every section in on-screen order; each call clears its section first.
    rebuildFixedEntries();
    rebuildOwnBooks();
    rebuildSharedByName();
    rebuildSharedByDomain();
    rebuildTags();
    rebuildFoot();
}

// Builds a row with an icon, the label taking the free width, and an arrow; tapping the row and
// pressing the arrow both run pickIt.
QWidget *ContactListSidePanel::listEntry(const QString &icon, QWidget *label, const std::function<void()> &pickIt,
                                         QWidget *parent, int iconSize)
{
    auto *row = new PanelRow(PanelRow::Look{}, parent);
    row->addWidget(new IconGlyph(TzIcon::named(icon, iconSize), row));
    label->setParent(row);
    row->addWidget(label, 1);
    connect(row, &PanelRow::tapped, row, pickIt);
    row->addWidget(arrowButton(now(pickIt), row));
    return row;
}

// Rebuilds the two fixed entries; favourites take the form's drawer flag, so the two forms can
// select differently.
void ContactListSidePanel::rebuildFixedEntries()
{
    clearSection(m_fixed);
    const TextStyle style = TessaroTheme::of(this).bodyLarge();
    auto *all = listEntry(QStringLiteral("contacts"), plainLabel(keyText(m_form.allContactsKey), style, this),
                          [this] { pick(allContactsSelection()); }, m_fixed);
    all->setObjectName(allContactsEntry());
    auto *fav = listEntry(QStringLiteral("favorite_border"), plainLabel(keyText(m_form.favouritesKey), style, this),
                          [this] { pick(favouritesSelection(m_form.drawer)); }, m_fixed);
    fav->setObjectName(favouritesEntry());
    m_fixed->layout()->addWidget(all);
    m_fixed->layout()->addWidget(fav);
}

void ContactListSidePanel::rebuildOwnBooks()
{
    clearSection(m_own);
    auto *layout = m_own->layout();
    // A missing list means not loaded yet: a spinner shows unless the load failed, in which case
    // the section stays empty and the notice speaks.
    if (!m_data->ownBooks()) {
        if (!m_data->hasFailed(SidePanelData::List::OwnBooks))
            layout->addWidget(listSpinner(m_own));
    } else {
        for (const auto &book : *m_data->ownBooks())
            layout->addWidget(ownBookBlock(book, m_own));
    }
    // The add-book button is appended in every case, including while loading or after a failure.
    auto *addBook = accentAddButton(keyText(m_form.addBookKey), now([this] { push("bookAddPage"); }), m_own);
    addBook->setObjectName(QStringLiteral("addBook"));
    layout->addWidget(addBook);
}

QWidget *ContactListSidePanel::ownBookBlock(const BookListViewRow &book, QWidget *parent)
{
    // A book without an id is treated as id 0 for its object name, its group box key and its edit
    // target.
    const qint64 id = book.id().value_or(0);
    auto *block = new QWidget(parent);
    block->setObjectName(ownBookEntry(id));
    auto *layout = columnLayout(block);
    layout->setContentsMargins(0, 0, 0, kBlockEnd);

    auto *row = new PanelRow(PanelRow::Look{}, block);
    row->setObjectName(QStringLiteral("entry"));
    row->addWidget(new IconGlyph(TzIcon::named(QStringLiteral("bookmark_border"), 22), row));
    row->addWidget(shrinkingName(maybeHandleOverflow(book.name().value_or(QString()), m_form.ownBookCut), 18, 16, row), 1);
    const auto pickIt = [this, book] { pick(ownBookSelection(book)); };
    connect(row, &PanelRow::tapped, row, pickIt);
    row->addWidget(editButton(now([this, id] {
        // The edit target goes into the app state before the route is pushed.
        TzAppState::instance().bookID = id;
        update();
        push("bookEditPage");
    }), row));
    // removeButton gets a factory for the removal task, which reloads the lists once the book is
    // gone.
    row->addWidget(removeButton([this, book] {
        return removeThenReload(side_panel_removals::removeBook(book), m_data, SidePanelData::Removal::Book);
    }, row));
    row->addWidget(arrowButton(now(pickIt), row));
    layout->addWidget(row);

    auto *groups = new QWidget(block);
    groups->setObjectName(QStringLiteral("groups"));
    columnLayout(groups);
    layout->addWidget(groups);
    // The box is registered under the book id so refillGroups can refill it, then filled once now
    // with the same function.
    const GroupBox entry{groups, [this, book](QWidget *box) { fillOwnGroups(box, book); }};
    m_groupBoxes.insert(id, entry);
    entry.fill(groups);

    layout->addWidget(addGroupButton(keyText(m_form.addGroupKey), [this, id]() -> QCoro::Task<void> {
        // The panel is checked again after push, since the screen change may have destroyed it.
        QPointer<ContactListSidePanel> self(this);
        TzAppState::instance().bookID = id;
        update();
        push("groupAddPage");
        if (self)
            self->update();
        co_return;
    }, block));
    return block;
}

// Rebuilds a book's group lines inside its box; clearing the box keeps its own m_groupBoxes entry.
void ContactListSidePanel::fillOwnGroups(QWidget *box, const BookListViewRow &book)
{
    clearSection(box);
    const auto groups = m_data->groupsOf(book.id().value_or(0));
    // Groups not yet loaded show a spinner unless their load failed.
    if (!groups) {
        if (!m_data->groupsFailed(book.id().value_or(0)))
            box->layout()->addWidget(listSpinner(box));
        return;
    }
    for (const auto &group : *groups) {
        auto *line = new PanelRow(PanelRow::Look{false, kGroupIndent, 36}, box);
        line->setObjectName(ownGroupEntry(group.id().value_or(0)));
        // Names shrink from 16 to 14 pixels after being cut to the form's own-group length.
        line->addWidget(shrinkingName(maybeHandleOverflow(group.name().value_or(QString()), m_form.ownGroupCut), 16, 14, line), 1);
        connect(line, &PanelRow::tapped, line, [this, book, group] { pick(ownGroupSelection(book, group)); });
        const qint64 groupId = group.id().value_or(0);
        line->addWidget(editButton(now([this, groupId] {
            TzAppState::instance().groupID = groupId;
            update();
            push("groupEditPage");
        }), line));
        line->addWidget(removeButton([this, group] {
            return removeThenReload(side_panel_removals::removeGroup(group), m_data, SidePanelData::Removal::Group);
        }, line));
        box->layout()->addWidget(line);
    }
}

// Rebuilds the books shared by name; unlike own books there is no add button, and a missing list
// returns early.
void ContactListSidePanel::rebuildSharedByName()
{
    clearSection(m_sharedByName);
    if (!m_data->sharedByName()) {
        if (!m_data->hasFailed(SidePanelData::List::SharedByName))
            m_sharedByName->layout()->addWidget(listSpinner(m_sharedByName));
        return;
    }
    for (const auto &row : *m_data->sharedByName())
        m_sharedByName->layout()->addWidget(sharedBookBlock(SharedBook::fromShare(row), m_form.sharedByNameMinFont,
                                                            m_sharedByName));
}

void ContactListSidePanel::rebuildSharedByDomain()
{
    clearSection(m_sharedByDomain);
    if (!m_data->sharedByDomain()) {
        if (!m_data->hasFailed(SidePanelData::List::SharedByDomain))
            m_sharedByDomain->layout()->addWidget(listSpinner(m_sharedByDomain));
        return;
    }
    for (const auto &row : *m_data->sharedByDomain())
        m_sharedByDomain->layout()->addWidget(sharedBookBlock(SharedBook::fromDomainBook(row),
                                                              m_form.sharedByDomainMinFont, m_sharedByDomain));
}

// Builds a shared book's block, with no edit or remove buttons: picking may ask for a password.
QWidget *ContactListSidePanel::sharedBookBlock(const SharedBook &book, int minFont, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(sharedBookEntry(book.id, book.byDomain));
    auto *layout = columnLayout(block);
    layout->setContentsMargins(0, 0, 0, kBlockEnd);

    auto *row = new PanelRow(PanelRow::Look{}, block);
    row->setObjectName(QStringLiteral("entry"));
    row->addWidget(new IconGlyph(TzIcon::named(QStringLiteral("share"), 22), row));
    row->addWidget(shrinkingName(maybeHandleOverflow(book.shownName(), m_form.sharedHeaderCut), 18, minFont, row), 1);
    // Taps on the box are not guarded; the arrow is busy while the prompt is open.
    connect(row, &PanelRow::tapped, row, [this, book] { runGuardedAction(this, [this, book] {
        return pickShared(book, std::nullopt);
    }, [] {}); });
    // The arrow gets the task itself, which lets it stay busy until the pick ends.
    row->addWidget(arrowButton([this, book] { return pickShared(book, std::nullopt); }, row));
    layout->addWidget(row);

    auto *groups = new QWidget(block);
    groups->setObjectName(QStringLiteral("groups"));
    columnLayout(groups);
    layout->addWidget(groups);
    const GroupBox entry{groups, [this, book](QWidget *box) { fillSharedGroups(box, book); }};
    m_groupBoxes.insert(book.id, entry);
    entry.fill(groups);
    return block;
}

// Shared groups are only picked, through the same shared-book path, so a locked book asks for its
// password first.
void ContactListSidePanel::fillSharedGroups(QWidget *box, const SharedBook &book)
{
    clearSection(box);
    const auto groups = m_data->groupsOf(book.id);
    if (!groups) {
        if (!m_data->groupsFailed(book.id))
            box->layout()->addWidget(listSpinner(box));
        return;
    }
    for (const auto &group : *groups) {
        auto *line = new PanelRow(PanelRow::Look{false, kGroupIndent, 36}, box);
        line->setObjectName(sharedGroupEntry(group.id().value_or(0)));
        line->addWidget(shrinkingName(maybeHandleOverflow(groupShownName(group), m_form.sharedGroupCut), 16, 14, line), 1);
        connect(line, &PanelRow::tapped, line, [this, book, group] { runGuardedAction(this, [this, book, group] {
            return pickShared(book, group);
        }, [] {}); });
        box->layout()->addWidget(line);
    }
}

void ContactListSidePanel::refillGroups(qint64 bookId)
{
    // All boxes for the book are taken out, and only live ones go back in, so stale entries
    // disappear. Example: two boxes under id 7, one of them deleted by a rebuild, leave one entry.
    const auto boxes = m_groupBoxes.values(bookId);
    m_groupBoxes.remove(bookId);
    for (const auto &entry : boxes) {
        if (!entry.box)
            continue;  // its section was rebuilt meanwhile
        entry.fill(entry.box);
        m_groupBoxes.insert(bookId, entry);
    }
}

// Rebuilds the tags section; its header row only labels it and does not react to taps.
void ContactListSidePanel::rebuildTags()
{
    clearSection(m_tags);
    auto *layout = m_tags->layout();
    const auto &theme = TessaroTheme::of(this);
    auto *header = new PanelRow(PanelRow::Look{}, m_tags);
    header->setObjectName(QStringLiteral("tagsHeader"));
    header->setTappable(false);
    header->setCursor(Qt::ArrowCursor);
    header->addWidget(new IconGlyph(TzIcon::named(QStringLiteral("local_offer"), 22), header));
    header->addWidget(plainLabel(keyText(m_form.tagsKey), theme.bodyLarge(), header), 1);
    layout->addWidget(header);
    if (!m_data->tags()) {
        if (!m_data->hasFailed(SidePanelData::List::Tags))
            layout->addWidget(listSpinner(m_tags));
    } else {
        for (const auto &tag : *m_data->tags()) {
            auto *line = new PanelRow(PanelRow::Look{false, kTagIndent, 36}, m_tags);
            line->setObjectName(tagEntry(tag.id()));
            // Tags keep their font size; what still does not fit the line ends in "…".
            line->addWidget(shrinkingName(maybeHandleOverflow(tag.name(), m_form.tagCut), 16, 16, line), 1);
            connect(line, &PanelRow::tapped, line, [this, tag] { pick(tagSelection(tag)); });
            const qint64 tagId = tag.id();
            line->addWidget(editButton(now([this, tagId] {
                TzAppState::instance().tagID = tagId;
                update();
                push("tagEditPage");
            }), line));
            line->addWidget(removeButton([this, tag] {
                return removeThenReload(side_panel_removals::removeTag(tag), m_data, SidePanelData::Removal::Tag);
            }, line));
            layout->addWidget(line);
        }
    }
    // The add-tag button follows the tags, or the spinner, in every case.
    auto *addTag = accentAddButton(keyText(m_form.addTagKey), now([this] { push("tagAddPage"); }), m_tags);
    addTag->setObjectName(QStringLiteral("addTag"));
    layout->addWidget(addTag);
}

void ContactListSidePanel::rebuildFoot()
{
    clearSection(m_foot);
    const auto &theme = TessaroTheme::of(this);
    // The history entry uses a 20-pixel icon and its own 18-pixel text style rather than
    // bodyLarge.
    auto *history = listEntry(QStringLiteral("history"),
                              plainLabel(keyText(m_form.historyKey),
                                         TextStyles::make(QStringLiteral("Outfit"), 18, 500, theme.primaryText()), this),
                              [this] { push("sessionListPage"); }, m_foot, 20);
    history->setObjectName(QStringLiteral("connectionHistory"));
    m_foot->layout()->addWidget(history);

    const auto &settings = BuildSettings::get();
    // Captures the theme by reference, which holds because the lambda is only called within this
    // function.
    const auto link = [this, &theme](const QString &text, const QString &target, const char *name) {
        auto *row = new PanelRow(PanelRow::Look{false, 4, 24}, m_foot);
        row->setObjectName(QString::fromLatin1(name));
        TextStyle style = theme.bodyLarge();
        style.color = theme.accent1();
        style.font.setUnderline(true);
        row->addWidget(plainLabel(text, style, row), 1);
        connect(row, &PanelRow::tapped, row, [target] { launchURL(target); });
        m_foot->layout()->addWidget(row);
    };
    link(settings.websiteUrl, settings.websiteUrl, "homePageLink");
    // The support link shows the address and opens it as a mailto: target.
    link(settings.supportEmail, QStringLiteral("mailto:") + settings.supportEmail, "supportLink");
    TextStyle footStyle = theme.bodyMedium();
    footStyle.color = theme.secondaryText();
    auto *footer = plainLabel(QStringLiteral("© Vorlune"), footStyle, m_foot);
    footer->setObjectName(QStringLiteral("footerLine"));
    footer->setContentsMargins(4, 4, 0, 0);
    m_foot->layout()->addWidget(footer);
}

// Records where the chosen entry sits so the next panel of this form starts there.
void ContactListSidePanel::rememberPlace(const QStringList &entryNames)
{
    // While the lists are drawn again, the place held is where the entry goes.
    std::optional<ChosenPlace> place = m_scrollKeeper->held();
    // A held place counts only if its entry is one of the given names; otherwise the place is
    // measured. Example: held on entry A with names [B] gives placeOf([B]).
    if (!place || !entryNames.contains(place->entry))
        place = m_scrollKeeper->placeOf(entryNames);
    if (place)
        rememberChoice(m_form.drawer, *place);
}


void ContactListSidePanel::pick(const ListSelection &selection)
{
    // The place is recorded before openList, whose push may replace this panel.
    rememberPlace(entryNamesOf(selection));
    openList(selection);
}

void ContactListSidePanel::openList(const ListSelection &selection)
{
    // Writes the selection into the app state, then pushes the contact list screen.
    applySelection(TzAppState::instance(), selection);
    update();
    push("contactListPage");
}

namespace {

// How a shared-book pick ends; Gone, the default, means the panel went away while waiting.
enum class SharedPickEnd { Open, Locked, Failed, Gone };
struct SharedPick
{
    SharedPickEnd end = SharedPickEnd::Gone;
    UnlockConfirmation confirmation;  // for Failed
};

// Whether a shared book opens at once or asks for its password. An unlock of
// this run may have been dropped by the backend since (the owner set a new
// password): then the password is asked for again.
QCoro::Task<SharedPick> checkSharedPick(PageGuard panel, SharedBook book)
{
    // Only a book with a non-empty password that counts as unlocked is confirmed with the backend;
    // a book without a password or already locked skips the round trip.
    if (book.password && !book.password->isEmpty()
        && !isBookLocked(book.password, book.id, TzAppState::instance().sharedBooks)) {
        auto confirming = confirmUnlock(book.id);
        const UnlockConfirmation confirmation = co_await std::move(confirming);
        // Once the panel is gone, nothing further is checked or shown.
        if (panel.gone())
            co_return SharedPick{SharedPickEnd::Gone, {}};
        if (confirmation.check == UnlockCheck::Failed)
            co_return SharedPick{SharedPickEnd::Failed, confirmation};
    }
    // The lock is read again after a confirmation, which may have dropped the unlock; a book found
    // locked then asks for its password.
    const bool locked = isBookLocked(book.password, book.id, TzAppState::instance().sharedBooks);
    co_return SharedPick{locked ? SharedPickEnd::Locked : SharedPickEnd::Open, {}};
}

}  // namespace

QCoro::Task<void> ContactListSidePanel::pickShared(SharedBook book, std::optional<GroupListViewRow> group)
{
    // Before the password prompt, which opens the book itself.
    if (group)
        rememberPlace(entryNamesOf(sharedGroupSelection(book, *group)));
    else
        rememberPlace({sharedBookEntry(book.id, book.byDomain)});
    // The guard lets the check notice the panel going away while it waits.
    auto checking = checkSharedPick(PageGuard(this), book);
    const SharedPick checked = co_await std::move(checking);
    if (checked.end == SharedPickEnd::Gone)
        co_return;
    // The check is reported on every path that reaches here, with an empty confirmation when none
    // was made.
    tellUnlockCheck(checked.confirmation);
    if (checked.end == SharedPickEnd::Failed)
        co_return;
    if (checked.end == SharedPickEnd::Locked) {
        // The prompt reads which book to unlock from the app state.
        TzAppState::instance().passwordBookID = book.id;
        update();
        // A correct password opens the book from the prompt itself.
        auto prompt = showBookPasswordDialog(PageGuard(this));
        co_await std::move(prompt);
        co_return;
    }
    // An unlocked or unprotected book opens at once, at the group if one was picked.
    openList(group ? sharedGroupSelection(book, *group) : sharedBookSelection(book));
}

// Routes are Latin-1 names converted for pushScreen.
void ContactListSidePanel::push(const char *route) { pushScreen(QString::fromLatin1(route)); }
