/*
 * Paints each contact as a list row, a card or a grid tile, and turns left clicks on it into
 * connect, edit or remove signals. geometryWith is the one layout routine: painting, hit-testing
 * and the public geometry overloads all call it, so what is drawn and what is clicked come from
 * the same rectangles. The buttons an item shows come from actionsAt, which starts from the rights
 * given to setRights and lets the model's per-item CanEditRole and CanRemoveRole override them.
 * editorEvent stores the part under a left press and emits only when the release lands on that
 * same part of that same item.
 */
#include "contact_list_page/contact_item_delegate.h"

#include "contact_list_page/contact_list_logic.h"
#include "contact_list_page/contact_list_model.h"
#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/theme/text_style.h"
#include "tessaro/widgets/avatar_cache.h"
#include "tessaro/widgets/tz_icon.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Fill of the round connect button, read as an ARGB value through QColor::fromRgba.
constexpr QRgb kConnectColor = 0xFFFB4137;
// Side of the connect circle in list rows; cards use the slightly larger kCardConnect.
constexpr int kListConnect = 36;
constexpr int kCardConnect = 40;
// Space between the connect circle and the first icon button to its left.
constexpr int kGap = 8;

// Only the font of the built text style is used; its fourth argument is left empty.
QFont fontOf(const char *family, int px, int weight)
{
    return TextStyles::make(QString::fromLatin1(family), px, weight, std::nullopt).font;
}

// Each font is built once on first use and then shared by every layout and paint call, so card
// line heights measured in geometryWith match the fonts that paint them.
const QFont &listAliasFont()
{
    static const QFont f = fontOf("Manrope", 16, 500);
    return f;
}
const QFont &cardAliasFont()
{
    static const QFont f = fontOf("Plus Jakarta Sans", 16, 400);
    return f;
}
const QFont &cardCidFont()
{
    static const QFont f = fontOf("Plus Jakarta Sans", 14, 400);
    return f;
}

void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

// Elides at the right to the box width, so a long alias ends in "…" instead of running under the
// buttons; TextSingleLine keeps embedded line breaks from wrapping.
void drawOneLine(QPainter &p, const QRect &box, const QFont &font, const QColor &color, const QString &text,
                 Qt::Alignment align)
{
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, int(align | Qt::TextSingleLine), shown);
}

// The thumbnail label's font: the largest size from 14 down to 5 at which the
// text fits the tile.
QFont shrunkToFit(const QString &text, int width)
{
    QFont f = fontOf("Manrope", 14, 500);
    // Tries 14 down to 6 pixels; if none fits, 5 is returned unchecked and drawOneLine then elides
    // whatever still overflows.
    for (int px = 14; px > 5; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= width)
            return f;
    }
    f.setPixelSize(5);
    return f;
}
}  // namespace

ContactItemDelegate::ContactItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// These are list-wide defaults; actionsAt replaces either one for an item whose model supplies the
// matching role.
void ContactItemDelegate::setRights(bool canEdit, bool canRemove)
{
    m_canEdit = canEdit;
    m_canRemove = canRemove;
}

// Option and index are ignored: list rows and cards are m_rowWidth wide and 45 or 66 high (50 + 2
// × 8), and grid items are a fixed 100 × 126.
QSize ContactItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    switch (m_view) {
    case ViewType::list:
        return {m_rowWidth, kListRowHeight};
    case ViewType::card:
        return {m_rowWidth, kCardHeight};
    case ViewType::grid:
        return {kTileSide, kTileSide + kTileLabelHeight};
    }
    return {};
}

// Example: a 140 × 150 cell puts the 100 × 126 tile 20 pixels in from the left and 12 down. A cell
// smaller than the tile gives negative offsets, so the tile spills over the cell.
QRect ContactItemDelegate::tileRect(const QRect &cell)
{
    // A grid cell is larger than its tile; the tile sits in its middle.
    return QRect(cell.left() + (cell.width() - kTileSide) / 2, cell.top() + (cell.height() - kTileSide - kTileLabelHeight) / 2,
                 kTileSide, kTileSide + kTileLabelHeight);
}

// Works from right to left: the connect circle sits against `right`, then a gap, then remove, then
// edit, and the text takes what is left. Example for a 400 × 45 list row with both buttons:
// connect at x 359, remove at 315, flexible 303, edit part max(36, 303 / 8) = 37, edit at 279, and
// the alias spans 12 to 278.
void ContactItemDelegate::layoutRow(Geometry &g, int left, int right, const QRect &r, int textFlex,
                                    int connectSide, Actions actions) const
{
    const int cy = r.center().y();
    g.connect = QRect(right - connectSide, cy - connectSide / 2, connectSide, connectSide);
    int end = g.connect.left() - kGap;
    if (actions.remove) {
        g.remove = QRect(end - kIconButton, cy - kIconButton / 2, kIconButton, kIconButton);
        end = g.remove.left();
    }
    // Clamped so a row too narrow for its buttons gives the text zero width, not a negative one.
    const int flexible = qMax(0, end - left);
    int textRight = end;
    if (actions.edit) {
        // The edit button sits at the end of its one part of the width.
        const int editPart = qMax(kIconButton, flexible / (textFlex + 1));
        g.edit = QRect(end - kIconButton, cy - kIconButton / 2, kIconButton, kIconButton);
        // The text stops a whole edit part before `end`, so any width beyond 36 in that part
        // becomes space between the text and the edit icon.
        textRight = end - editPart;
    }
    // Spans the full height of r; the card layout later splits it into the alias and cid lines.
    g.alias = QRect(left, r.top(), qMax(0, textRight - left), r.height());
}

// An invalid QVariant means the model has no value for that role, and the list-wide right stays.
ContactItemDelegate::Actions ContactItemDelegate::actionsAt(const QModelIndex &index) const
{
    Actions actions{m_canEdit, m_canRemove};
    if (const QVariant edit = index.data(ContactListModel::CanEditRole); edit.isValid())
        actions.edit = edit.toBool();
    if (const QVariant remove = index.data(ContactListModel::CanRemoveRole); remove.isValid())
        actions.remove = remove.toBool();
    return actions;
}

ContactItemDelegate::Geometry ContactItemDelegate::geometry(const QRect &r) const
{
    return geometryWith(r, Actions{m_canEdit, m_canRemove});
}

ContactItemDelegate::Geometry ContactItemDelegate::geometry(const QRect &r, const QModelIndex &index) const
{
    return geometryWith(r, actionsAt(index));
}

// List rows start text 12 pixels in and give it 7 parts to the edit's 1; cards give it 5 to 1.
ContactItemDelegate::Geometry ContactItemDelegate::geometryWith(const QRect &r, Actions actions) const
{
    Geometry g;
    g.body = r;
    switch (m_view) {
    case ViewType::list:
        layoutRow(g, r.left() + 12, r.right() - 4, r, 7, kListConnect, actions);
        break;
    case ViewType::card: {
        // A card too narrow for the picture beside its buttons (a wide window
        // just above the narrow layout) leaves the picture out rather than draw
        // the buttons over it.
        const int buttons =
            kCardConnect + kGap + (actions.remove ? kIconButton : 0) + (actions.edit ? kIconButton : 0);
        // Example with both buttons: buttons = 40 + 8 + 36 + 36 = 120, so the avatar is drawn only
        // when the card is at least 16 + 50 + 12 + 120 = 198 pixels wide. Otherwise g.avatar stays
        // an empty QRect, which paintCard checks.
        const bool roomForAvatar = r.width() - 2 * kCardPadding - kCardAvatar - 12 >= buttons;
        int textLeft = r.left() + kCardPadding;
        if (roomForAvatar) {
            g.avatar = QRect(r.left() + kCardPadding, r.top() + kCardPadding, kCardAvatar, kCardAvatar);
            textLeft = g.avatar.right() + 1 + 12;
        }
        layoutRow(g, textLeft, r.right() - kCardPadding, r, 5, kCardConnect, actions);
        // Alias above the connection id, the pair centred on the card.
        const int lineA = QFontMetrics(cardAliasFont()).height();
        const int lineB = QFontMetrics(cardCidFont()).height();
        // Centres the two text lines as a pair on the card's middle, so the alias sits above the
        // centre line and the cid below it.
        const int top = r.center().y() - (lineA + lineB) / 2;
        g.cid = QRect(g.alias.left(), top + lineA, g.alias.width(), lineB);
        g.alias = QRect(g.alias.left(), top, g.alias.width(), lineA);
        break;
    }
    // Tiles have no buttons, so the actions are ignored; the label sits under the picture, inset 4
    // pixels on each side (92 wide).
    case ViewType::grid: {
        const QRect tile = tileRect(r);
        g.body = tile;
        g.avatar = QRect(tile.left(), tile.top(), kTileSide, kTileSide);
        g.alias = QRect(tile.left() + 4, tile.top() + kTileSide, kTileSide - 8, kTileLabelHeight);
        break;
    }
    }
    return g;
}

ContactItemDelegate::Part ContactItemDelegate::hitTest(const QRect &itemRect, const QPoint &pos) const
{
    return hitTestWith(itemRect, pos, Actions{m_canEdit, m_canRemove});
}

ContactItemDelegate::Part ContactItemDelegate::hitTest(const QRect &itemRect, const QPoint &pos,
                                                       const QModelIndex &index) const
{
    return hitTestWith(itemRect, pos, actionsAt(index));
}

// Order matters: the connect circle is tested before the icon buttons, and anything else inside
// the item counts as Body. In the grid, a point in the cell's margin around the tile gives None,
// so it does nothing.
ContactItemDelegate::Part ContactItemDelegate::hitTestWith(const QRect &itemRect, const QPoint &pos,
                                                           Actions actions) const
{
    if (!itemRect.contains(pos))
        return Part::None;
    const Geometry g = geometryWith(itemRect, actions);
    if (m_view == ViewType::grid)
        return g.body.contains(pos) ? Part::Body : Part::None;
    if (g.connect.contains(pos))
        return Part::Connect;
    // Testing the flags keeps a button that is not shown from being hit.
    if (actions.edit && g.edit.contains(pos))
        return Part::Edit;
    if (actions.remove && g.remove.contains(pos))
        return Part::Remove;
    return Part::Body;
}

void ContactItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // Mutable so the const paint can count its calls for paintCount.
    ++m_paints;
    // The theme of the window: the view's own palette is left transparent.
    const TessaroTheme &theme = TessaroTheme::of(option.widget ? option.widget->window() : nullptr);
    // Falls back to a ratio of 1 when the painter has no device; the ratio is passed on so avatars
    // are fetched at device resolution.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // save and restore keep the render hints, pen, brush and font set below from leaking into the
    // next item painted with this painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    switch (m_view) {
    case ViewType::list:
        paintListRow(*painter, option.rect, index, theme);
        break;
    case ViewType::card:
        paintCard(*painter, option.rect, index, theme, dpr);
        break;
    case ViewType::grid:
        paintTile(*painter, option.rect, index, theme, dpr);
        break;
    }
    painter->restore();
}

void ContactItemDelegate::paintActions(QPainter &p, const Geometry &g, const TessaroTheme &t,
                                       Actions actions) const
{
    if (actions.edit)
        TzIcon::named(QStringLiteral("edit"), 20, t.secondaryText()).paint(p, g.edit, t.secondaryText());
    if (actions.remove)
        TzIcon::named(QStringLiteral("delete"), 20, t.secondaryText()).paint(p, g.remove, t.secondaryText());
    // No pen, so the connect circle is a plain fill with no outline under the white arrow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kConnectColor));
    p.drawEllipse(g.connect);
    TzIcon::named(QStringLiteral("arrow_forward"), 24, QColor(Qt::white)).paint(p, g.connect, Qt::white);
}

void ContactItemDelegate::paintListRow(QPainter &p, const QRect &r, const QModelIndex &index,
                                       const TessaroTheme &t) const
{
    // Zebra by the position among the accepted rows, so a search does not
    // change a row's colour.
    const int position = index.data(ContactListModel::PositionRole).toInt();
    // Even positions take the secondary background and odd ones the primary.
    fillRounded(p, r, 4, position % 2 == 0 ? t.secondaryBackground() : t.primaryBackground());
    const Actions actions = actionsAt(index);
    const Geometry g = geometryWith(r, actions);
    const QString alias = contactlist::shownAlias(index.data(ContactListModel::AliasRole).toString(),
                                                  kListAliasMax);
    drawOneLine(p, g.alias, listAliasFont(), t.primaryText(), alias, Qt::AlignLeft | Qt::AlignVCenter);
    paintActions(p, g, t, actions);
}

void ContactItemDelegate::paintCard(QPainter &p, const QRect &r, const QModelIndex &index,
                                    const TessaroTheme &t, qreal dpr) const
{
    fillRounded(p, r, 8, t.secondaryBackground());
    const Actions actions = actionsAt(index);
    const Geometry g = geometryWith(r, actions);
    if (!g.avatar.isEmpty())
        paintAvatar(p, g.avatar, index.data(ContactListModel::AvatarUrlRole).toString(), t, t.primaryBackground(),
                    dpr);
    const QString alias = contactlist::shownAlias(index.data(ContactListModel::AliasRole).toString(),
                                                  kListAliasMax);
    const QVariant cid = index.data(ContactListModel::CidRole);
    // A contact with no cid passes nullopt, leaving its text to contactlist::shownCid.
    const QString cidText =
        contactlist::shownCid(cid.isValid() ? std::optional<qint64>(cid.toLongLong()) : std::nullopt);
    drawOneLine(p, g.alias, cardAliasFont(), t.primaryText(), alias, Qt::AlignLeft | Qt::AlignVCenter);
    drawOneLine(p, g.cid, cardCidFont(), t.secondaryText(), cidText, Qt::AlignLeft | Qt::AlignVCenter);
    paintActions(p, g, t, actions);
}

void ContactItemDelegate::paintTile(QPainter &p, const QRect &r, const QModelIndex &index,
                                    const TessaroTheme &t, qreal dpr) const
{
    // Actions are empty because the grid layout ignores them.
    const Geometry g = geometryWith(r, {});
    fillRounded(p, g.body, 8, t.secondaryBackground());
    paintAvatar(p, g.avatar, index.data(ContactListModel::AvatarUrlRole).toString(), t, t.primaryBackground(),
                dpr);
    const QString alias = contactlist::shownAlias(index.data(ContactListModel::AliasRole).toString(),
                                                  kTileAliasMax);
    // The font shrinks to fit the 92-pixel label box; drawOneLine then elides only when even the
    // smallest size is too wide.
    drawOneLine(p, g.alias, shrunkToFit(alias, g.alias.width()), t.primaryText(), alias, Qt::AlignCenter);
}

void ContactItemDelegate::paintAvatar(QPainter &p, const QRect &box, const QString &url, const TessaroTheme &t,
                                      const QColor &placeholder, qreal dpr) const
{
    const QPixmap pm = AvatarCache::instance().avatar(url, box.width(), 8, dpr);
    // A null pixmap means the cache has no picture for this url at this size, so the placeholder
    // is drawn instead.
    if (!pm.isNull()) {
        p.drawPixmap(box.topLeft(), pm);
        return;
    }
    // No picture (yet): a quiet square with a person glyph in its place.
    fillRounded(p, box, 8, placeholder);
    TzIcon::named(QStringLiteral("person"), box.width() / 2, t.secondaryText()).paint(p, box, t.secondaryText());
}

// A click on the body and a click on the connect circle both ask to connect.
void ContactItemDelegate::emitFor(Part part, const QModelIndex &index)
{
    switch (part) {
    case Part::Body:
    case Part::Connect:
        Q_EMIT connectRequested(index);
        break;
    case Part::Edit:
        Q_EMIT editRequested(index);
        break;
    case Part::Remove:
        Q_EMIT removeRequested(index);
        break;
    case Part::None:
        break;
    }
}

bool ContactItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Every other event returns false, leaving it to the base delegate and the view.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    // The type check above guarantees the event is a QMouseEvent.
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Part part = hitTest(option.rect, mouse->position().toPoint(), index);
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedIndex = index;
        m_pressedPart = part;
        // Accepting a press on a part keeps the view from acting on it; a press outside every part
        // is passed on.
        return part != Part::None;
    }
    // A click is a press and a release on the same part of the same item.
    const bool same = m_pressedIndex == QPersistentModelIndex(index) && m_pressedPart == part;
    // The stored press is cleared before emitting, so each press gives at most one signal.
    m_pressedIndex = QPersistentModelIndex();
    m_pressedPart = Part::None;
    if (!same || part == Part::None)
        return false;
    emitFor(part, index);
    return true;
}
