#include "contact_list_page/contact_list_view.h"

#include "contact_list_page/contact_item_delegate.h"
#include "tessaro/widgets/avatar_cache.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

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

void ContactListView::setModel(QAbstractItemModel *newModel)
{
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    QListView::setModel(newModel);
    if (!newModel)
        return;
    // The thumbnails' margins depend on how many there are (the search changes it).
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(newModel, signal, this, [this] { fitToWidth(); });
    connect(newModel, &QAbstractItemModel::modelReset, this, [this] { fitToWidth(); });
    connect(newModel, &QAbstractItemModel::layoutChanged, this, [this] { fitToWidth(); });
    fitToWidth();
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
        // Thumbnails: as many columns as fit (or as there are), the block centred.
        const int cell = ContactItemDelegate::kTileSide + kTileGap;
        const int fit = qMax(1, (usable - 2 * kSideMargin - 1) / cell);
        const int items = model() ? model()->rowCount(rootIndex()) : 0;
        int columns = qBound(1, items, fit);
        // The list lays out a wrapping flow in the viewport's width less a scroll
        // bar's extent, whether or not the bar shows: the right margin gives the
        // block exactly that room, the left one centres it in what is visible.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        int left = 0, right = 0;
        for (; columns >= 1; --columns) {
            // The last cell's gap lies after its tile: centre the tiles themselves.
            left = qMax(0, (usable - (columns * cell - kTileGap)) / 2);
            right = width() - left - columns * cell - extent - 1;
            if (right >= 0 || columns == 1)
                break;
        }
        setViewportMargins(left, 0, qMax(0, right), kBottomSpace);
        m_delegate->setRowWidth(ContactItemDelegate::kTileSide);
        return;
    }
    setViewportMargins(kSideMargin, 0, kSideMargin, kBottomSpace);
    const int spacing = m_delegate->viewType() == ViewType::card ? 2 * 4 : 0;
    m_delegate->setRowWidth(qMax(0, usable - 2 * kSideMargin - spacing));
}
