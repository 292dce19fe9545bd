#include "contact_list_page/contact_list_view.h"

#include "contact_list_page/contact_item_delegate.h"
#include "tessaro/widgets/avatar_cache.h"

#include <QResizeEvent>
#include <QScrollBar>

ContactListView::ContactListView(QWidget *parent)
    : QListView(parent), m_delegate(new ContactItemDelegate(this))
{
    setObjectName(QStringLiteral("contactListView"));
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover, false);
    viewport()->setAttribute(Qt::WA_Hover, false);
    // The page's own background shows between the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // A picture that arrives repaints what is on screen; only visible rows ask
    // for pictures, so this stays cheap.
    connect(&AvatarCache::instance(), &AvatarCache::avatarReady, viewport(),
            [this](const QString &) { viewport()->update(); });
    setViewType(ViewType::card);
}

ViewType ContactListView::viewType() const
{
    return m_delegate->viewType();
}

void ContactListView::setViewType(ViewType type)
{
    m_delegate->setViewType(type);
    const bool tiles = type == ViewType::grid;
    setFlow(tiles ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(tiles);
    // Thumbnails sit in cells of a fixed grid, so the number of columns, and the
    // margin that centres them, follow from the width alone.
    setSpacing(tiles ? 0 : (type == ViewType::card ? 4 : 0));
    setGridSize(tiles ? QSize(ContactItemDelegate::kTileSide + kTileGap,
                              ContactItemDelegate::kTileSide + ContactItemDelegate::kTileLabelHeight + kTileGap)
                      : QSize());
    fitToWidth();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ContactListView::resizeEvent(QResizeEvent *event)
{
    fitToWidth();
    QListView::resizeEvent(event);
}

void ContactListView::fitToWidth()
{
    const int scrollbar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int usable = qMax(0, width() - scrollbar);
    if (m_delegate->viewType() == ViewType::grid) {
        // Thumbnails: as many columns as fit, the block centred in the view.
        const int cell = ContactItemDelegate::kTileSide + kTileGap;
        // One pixel spare: the flow wraps a cell that would touch the edge.
        const int columns = qMax(1, (usable - 2 * kSideMargin - 1) / cell);
        // A few pixels to spare: a row of cells that exactly fills the viewport
        // already wraps its last cell.
        const int margin = qMax(0, (usable - columns * cell) / 2 - 3);
        setViewportMargins(margin, 0, margin, 0);
        m_delegate->setRowWidth(ContactItemDelegate::kTileSide);
        return;
    }
    setViewportMargins(kSideMargin, 0, kSideMargin, 0);
    const int spacing = m_delegate->viewType() == ViewType::card ? 2 * 4 : 0;
    m_delegate->setRowWidth(qMax(0, usable - 2 * kSideMargin - spacing));
}
