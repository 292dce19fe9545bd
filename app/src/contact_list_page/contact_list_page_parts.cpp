/*
 * Builds the fixed chrome of the contact list screen. The red app bar lays out its title and icon
 * buttons by hand; its menu button raises a signal, and the other three buttons push named routes.
 * The sort and view panel creates seven buttons from two spec tables and restyles them in refresh
 * from the theme and the colours held in TzAppState. The drawer overlays its parent page with a
 * dimmed backdrop, builds its side panel lazily on the first open, and closes on Escape or on a
 * click outside its sheet. The round add-contact button shares the app bar's colour.
 */
#include "contact_list_page/contact_list_page_parts.h"

#include "app_state.h"
#include "contact_list_page/side_panel/contact_list_side_panel.h"
#include "tessaro/localization/tz_localizations.h"
#include "tessaro/nav/nav.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/tessaro_icon_button.h"
#include "tessaro/widgets/tz_button.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr QRgb kBrandRed = 0xFFFB4137;

// Every app bar button is 40 pixels square with a white 24-pixel glyph, and resizeEvent relies on
// that 40-pixel size.
TessaroIconButton *appBarIcon(const char *glyph, AsyncAction action, QWidget *parent)
{
    TessaroIconButton::Options o;
    o.borderRadius = 30;
    o.buttonSize = 40;
    o.borderColor = QColor(Qt::transparent);
    auto *b = new TessaroIconButton(TzIcon::named(QString::fromLatin1(glyph), 24, QColor(Qt::white)),
                                    std::move(action), o, parent);
    // The object name is the glyph name plus "Button", for example "settingsButton".
    b->setObjectName(QString::fromLatin1(glyph) + u"Button");
    return b;
}

// The lambda keeps the raw pointer, so the route must outlive the action; every caller passes a
// string literal.
AsyncAction pushAction(const char *route)
{
    return [route]() -> QCoro::Task<void> {
        pushNamed(QString::fromLatin1(route));
        co_return;
    };
}
}  // namespace

// ---- App bar -------------------------------------------------------------------

ContactListAppBar::ContactListAppBar(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("contactListAppBar"));
    setFixedHeight(kHeight);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    TextStyles::make(QStringLiteral("Outfit"), 24, 500, QColor(Qt::white)).applyTo(m_title);
    // The menu button does not navigate: it only emits menuPressed and leaves the reaction to
    // whoever listens.
    m_menu = appBarIcon("menu", [this]() -> QCoro::Task<void> {
        Q_EMIT menuPressed();
        co_return;
    }, this);
    m_upload = appBarIcon("file_upload", pushAction("contactImportPage"), this);
    m_settings = appBarIcon("settings", pushAction("settingsPage"), this);
    m_account = appBarIcon("account_circle", pushAction("accountPage"), this);
    // The menu stays hidden until setMenuVisible(true) is called.
    m_menu->hide();
}

void ContactListAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ContactListAppBar::setMenuVisible(bool visible)
{
    m_menu->setVisible(visible);
}

void ContactListAppBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(kBrandRed));
}

void ContactListAppBar::resizeEvent(QResizeEvent *)
{
    // The buttons sit 8 pixels from each edge. With a width of 400, x falls from 392 to 272 after
    // the three right-hand buttons, so side is 128. The title then spans from 128 with a width of
    // 144, mirroring the right-hand margin on the left.
    const int y = (height() - 40) / 2;
    m_menu->setGeometry(8, y, 40, 40);
    int x = width() - 8;
    for (auto *b : {m_account, m_settings, m_upload}) {
        x -= 40;
        b->setGeometry(x, y, 40, 40);
    }
    // Centred on the bar whatever the icons at either side.
    const int side = width() - x;
    m_title->setGeometry(side, 0, qMax(0, width() - 2 * side), height());
}

// ---- Sort and view panel ---------------------------------------------------------

namespace {
// In both tables, key is a text key for tzText and glyph is an icon name. The index of each entry
// also selects its colours in sortPair or viewPair and numbers its object name, so the order of
// entries must match those switches.
struct SortSpec
{
    const char *key;
    const char *glyph;
    SortField field;
    SortOrder order;
};
constexpr SortSpec kSorts[4] = {
    {"83opjpzb", "arrow_upward", SortField::alias, SortOrder::ASC},
    {"kbgd1lnm", "arrow_downward", SortField::alias, SortOrder::DESC},
    {"55fol9c7", "arrow_upward", SortField::cid, SortOrder::ASC},
    {"kas1zblb", "arrow_downward", SortField::cid, SortOrder::DESC},
};
struct ViewSpec
{
    const char *key;
    const char *glyph;
    int size;
    ViewType view;
};
// The card view's symbol is an identity card; the list and grid take the icon
// font's list and grid symbols.
constexpr ViewSpec kViews[3] = {
    {"vq3p5qv1", "badge", 14, ViewType::card},
    {"3c7fu78u", "list", 17, ViewType::list},
    {"mf6b554b", "grid_view", 15, ViewType::grid},
};

// Raw ARGB values of a button's fill and text, read from TzAppState.
struct Pair
{
    quint32 fill;
    quint32 text;
};

Pair sortPair(const TzAppState &s, int i)
{
    switch (i) {
    case 0:
        return {s.nameAscSortButtonFillColor, s.nameAscSortButtonTextColor};
    case 1:
        return {s.nameDescSortButtonFillColor, s.nameDescSortButtonTextColor};
    case 2:
        return {s.idAscSortButtonFillColor, s.idAscSortButtonTextColor};
    default:
        // Index 3 and any larger index get the descending-id colours.
        return {s.idDescSortButtonFillColor, s.idDescSortButtonTextColor};
    }
}

Pair viewPair(const TzAppState &s, int i)
{
    switch (i) {
    case 0:
        return {s.cardsButtonFillColor, s.cardsButtonTextColor};
    case 1:
        return {s.listButtonFillColor, s.listButtonTextColor};
    default:
        // Index 2 and any larger index get the thumbnails colours.
        return {s.thumbnailsButtonFillColor, s.thumbnailsButtonTextColor};
    }
}

// Every panel button shares this shape, and only the fill and text colour differ per button.
TzButtonOptions panelButtonOptions(const TessaroTheme &theme, const Pair &pair)
{
    TzButtonOptions o;
    o.textStyle = theme.titleSmall();
    o.textStyle.color = QColor::fromRgba(pair.text);
    o.elevation = 0;
    o.height = 32;
    o.padding = QMargins(10, 0, 10, 0);
    o.iconPadding = QMargins(0, 0, 4, 0);
    o.color = QColor::fromRgba(pair.fill);
    o.borderRadius = 8;
    return o;
}

TzIcon panelIcon(const char *glyph, int size, const Pair &pair)
{
    return TzIcon::named(QString::fromLatin1(glyph), size, QColor::fromRgba(pair.text));
}

QHBoxLayout *buttonRow(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    column->addLayout(row);
    return row;
}
}  // namespace

// Each button starts with empty text, options and icon; the call to refresh at the end fills all
// of them.
ContactSortPanel::ContactSortPanel(SortAction onSort, ViewAction onView, QWidget *parent)
    : QFrame(parent), m_sortLabel(new QLabel(this)), m_viewLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("sortPanel"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    column->addWidget(m_sortLabel);
    auto *sorts = buttonRow(column);
    for (int i = 0; i < 4; ++i) {
        const SortSpec spec = kSorts[i];
        // spec is captured by value, so each button keeps its own field and order after the loop
        // moves on.
        m_sort[i] = new TzButtonWidget(QString(), [onSort, spec]() -> QCoro::Task<void> {
            onSort(spec.field, spec.order);
            co_return;
        }, TzButtonOptions{}, TzIcon{}, this);
        m_sort[i]->setObjectName(QStringLiteral("sortButton%1").arg(i));
        sorts->addWidget(m_sort[i]);
    }
    sorts->addStretch();
    column->addWidget(m_viewLabel);
    auto *views = buttonRow(column);
    for (int i = 0; i < 3; ++i) {
        const ViewSpec spec = kViews[i];
        m_views[i] = new TzButtonWidget(QString(), [onView, spec]() -> QCoro::Task<void> {
            onView(spec.view);
            co_return;
        }, TzButtonOptions{}, TzIcon{}, this);
        m_views[i]->setObjectName(QStringLiteral("viewButton%1").arg(i));
        views->addWidget(m_views[i]);
    }
    views->addStretch();
    refresh();
}

// The lookup is linear over the four specs, giving nullptr for a pair that is not listed.
TzButtonWidget *ContactSortPanel::sortButton(SortField field, SortOrder order) const
{
    for (int i = 0; i < 4; ++i)
        if (kSorts[i].field == field && kSorts[i].order == order)
            return m_sort[i];
    return nullptr;
}

TzButtonWidget *ContactSortPanel::viewButton(ViewType view) const
{
    for (int i = 0; i < 3; ++i)
        if (kViews[i].view == view)
            return m_views[i];
    return nullptr;
}

// Rereads the theme, the texts and the per-button colours from TzAppState, so calling it again
// applies changes made since the last call.
void ContactSortPanel::refresh()
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    const TzAppState &state = TzAppState::instance();
    const TextStyle label = theme.bodyMedium();
    m_sortLabel->setText(tzText(QStringLiteral("r705tiof")));
    m_viewLabel->setText(tzText(QStringLiteral("764udkrz")));
    label.applyTo(m_sortLabel);
    label.applyTo(m_viewLabel);
    for (int i = 0; i < 4; ++i) {
        const Pair pair = sortPair(state, i);
        m_sort[i]->setText(tzText(QString::fromLatin1(kSorts[i].key)));
        m_sort[i]->setOptions(panelButtonOptions(theme, pair));
        m_sort[i]->setIcon(panelIcon(kSorts[i].glyph, 14, pair));
    }
    for (int i = 0; i < 3; ++i) {
        const Pair pair = viewPair(state, i);
        m_views[i]->setText(tzText(QString::fromLatin1(kViews[i].key)));
        m_views[i]->setOptions(panelButtonOptions(theme, pair));
        m_views[i]->setIcon(panelIcon(kViews[i].glyph, kViews[i].size, pair));
    }
    // Texts and fonts may have changed widths, so the panel resizes to fit before repainting.
    adjustSize();
    update();
}

void ContactSortPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The 8-pixel radius matches the buttons' corners, and the drop shadow follows this painted
    // shape.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, TessaroTheme::of(this).secondaryBackground());
}

// ---- Drawer ----------------------------------------------------------------------

ContactListDrawer::ContactListDrawer(PanelFactory makePanel, QWidget *page)
    : QWidget(page), m_makePanel(std::move(makePanel)), m_sheet(new QWidget(this))
{
    setObjectName(QStringLiteral("contactListDrawer"));
    // StrongFocus lets open() hand the keyboard to the drawer so that Escape reaches
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    m_sheet->setObjectName(QStringLiteral("drawerSheet"));
    m_sheet->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(m_sheet);
    // The panel's drawer form keeps its own gap above its header.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The drawer watches its page for resizes so that, while open, it keeps covering the page.
    page->installEventFilter(this);
    hide();
}

QRect ContactListDrawer::panelRect() const
{
    // The sheet is at most kWidth wide and always leaves a 56-pixel strip of backdrop to click. On
    // a 300-pixel page it is at most 244 wide, and qMax keeps it at zero on pages narrower than
    // 56.
    return QRect(0, 0, qMin(kWidth, qMax(0, width() - 56)), height());
}

void ContactListDrawer::open()
{
    if (!m_panel && m_makePanel) {
        // The drawer's own form of the side panel, made the first time it opens;
        // it loads and keeps its own lists.
        m_panel = m_makePanel(true, m_sheet);
        m_sheet->layout()->addWidget(m_panel);
    }
    // The background is set on every open, so a theme change since the last open shows.
    QPalette pal = m_sheet->palette();
    pal.setColor(QPalette::Window, TessaroTheme::of(this).primaryBackground());
    m_sheet->setPalette(pal);
    setGeometry(parentWidget()->rect());
    raise();
    show();
    // Escape closes it: the keyboard goes to the drawer while it is open.
    setFocus(Qt::PopupFocusReason);
}

void ContactListDrawer::close()
{
    // Checked before hide(), since hiding moves focus elsewhere. Focus returns to the page only if
    // it was inside the drawer.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::PopupFocusReason);
}

void ContactListDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContactListDrawer::paintEvent(QPaintEvent *)
{
    // A translucent black backdrop dims the page under the whole drawer; the sheet paints over its
    // part.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
}

void ContactListDrawer::mousePressEvent(QMouseEvent *event)
{
    // Presses on the sheet that its children leave unhandled also arrive here, and the panelRect
    // test keeps them from closing the drawer.
    if (!panelRect().contains(event->position().toPoint()))
        close();
}

void ContactListDrawer::resizeEvent(QResizeEvent *)
{
    // Only the sheet needs placing, because the drawer's own geometry comes from open() and
    // eventFilter.
    m_sheet->setGeometry(panelRect());
}

bool ContactListDrawer::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden drawer ignores resizes, since open() sets its geometry again anyway.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    // The event is never consumed, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// ---- Add-contact button ----------------------------------------------------------

TessaroIconButton *makeAddContactButton(std::function<void()> onPressed, QWidget *parent)
{
    TessaroIconButton::Options o;
    o.borderRadius = 28;
    // Size 56 with radius 28 makes the button a circle.
    o.buttonSize = 56;
    o.fillColor = QColor::fromRgba(kBrandRed);
    auto *b = new TessaroIconButton(TzIcon::named(QStringLiteral("add"), 24, QColor(Qt::white)),
                                    [onPressed]() -> QCoro::Task<void> {
                                        onPressed();
                                        co_return;
                                    },
                                    o, parent);
    b->setObjectName(QStringLiteral("addContactButton"));
    // The shadow is parented to the button, so it goes away along with it.
    auto *shadow = new QGraphicsDropShadowEffect(b);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    b->setGraphicsEffect(shadow);
    return b;
}
