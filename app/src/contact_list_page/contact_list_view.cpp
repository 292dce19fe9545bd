#include "contact_list_page/contact_list_view.h"

#include "contact_list_page/avatar_cache.h"
#include "contact_list_page/contact_item_delegate.h"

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
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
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
    setSpacing(tiles ? kTileGap / 2 : (type == ViewType::card ? 4 : 0));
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
        const int columns = qMax(1, (usable - 2 * kSideMargin) / cell);
        const int margin = qMax(0, (usable - columns * cell) / 2);
        setViewportMargins(margin, 0, margin, 0);
        m_delegate->setRowWidth(ContactItemDelegate::kTileSide);
        return;
    }
    setViewportMargins(kSideMargin, 0, kSideMargin, 0);
    const int spacing = m_delegate->viewType() == ViewType::card ? 2 * 4 : 0;
    m_delegate->setRowWidth(qMax(0, usable - 2 * kSideMargin - spacing));
}
