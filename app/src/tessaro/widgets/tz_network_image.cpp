/*
 * Shows a square picture fetched through AvatarCache and emits tapped on a click or key. Painting
 * asks the cache for the current address every time; when the cache signals avatarReady for that
 * address the widget repaints, and the now-ready pixmap is drawn.
 */
#include "tessaro/widgets/tz_network_image.h"

#include "tessaro/widgets/avatar_cache.h"
#include "tessaro/widgets/keyboard_focus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TzNetworkImage::TzNetworkImage(QWidget *parent, int side) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Every instance listens to the singleton; only a match on the current address repaints.
    connect(&AvatarCache::instance(), &AvatarCache::avatarReady, this, [this](const QString &url) {
        if (url == m_address)
            update();
    });
}

void TzNetworkImage::setAddress(const QString &address)
{
    // An unchanged address skips the repaint.
    if (address == m_address)
        return;
    m_address = address;
    update();
}

bool TzNetworkImage::hasPicture() const
{
    // Asks the cache with the same arguments as paintEvent, so the answer matches what a paint
    // would draw.
    return !m_address.isEmpty() && !AvatarCache::instance().avatar(m_address, m_side, 0, devicePixelRatioF()).isNull();
}

void TzNetworkImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap picture =
        m_address.isEmpty() ? QPixmap() : AvatarCache::instance().avatar(m_address, m_side, 0, devicePixelRatioF());
    if (!picture.isNull())
        p.drawPixmap(QPoint(0, 0), picture);
    // Radius 0 gives a square focus ring.
    paintFocusRingIfFocused(p, this, 0);
}

void TzNetworkImage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || isEnterKey(event)) {
        // Holding the key taps once; auto-repeats are accepted but emit nothing.
        if (!event->isAutoRepeat())
            Q_EMIT tapped();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TzNetworkImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the widget taps, so a press dragged out and released outside does not.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}
