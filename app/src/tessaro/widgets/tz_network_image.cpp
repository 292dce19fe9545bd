#include "tessaro/widgets/tz_network_image.h"

#include "tessaro/widgets/avatar_cache.h"

#include <QMouseEvent>
#include <QPainter>

TzNetworkImage::TzNetworkImage(QWidget *parent, int side) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    connect(&AvatarCache::instance(), &AvatarCache::avatarReady, this, [this](const QString &url) {
        if (url == m_address)
            update();
    });
}

void TzNetworkImage::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    update();
}

bool TzNetworkImage::hasPicture() const
{
    return !m_address.isEmpty() && !AvatarCache::instance().avatar(m_address, m_side, 0, devicePixelRatioF()).isNull();
}

void TzNetworkImage::paintEvent(QPaintEvent *)
{
    if (m_address.isEmpty())
        return;
    const QPixmap picture = AvatarCache::instance().avatar(m_address, m_side, 0, devicePixelRatioF());
    if (picture.isNull())
        return;
    QPainter(this).drawPixmap(QPoint(0, 0), picture);
}

void TzNetworkImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}
