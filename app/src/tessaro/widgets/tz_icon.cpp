/*
 * Paints a Material Icons glyph as text in the icon font, and makes pixmaps and QIcons by painting
 * into a transparent pixmap. named looks the ligature up through materialIcon; paint is the one
 * drawing path the others reuse, with the icon's own colour preferred over the caller's fallback.
 */
#include "tessaro/widgets/tz_icon.h"

#include "tessaro/theme/fonts.h"

#include <QPainter>
#include <QPixmap>

TzIcon TzIcon::named(const QString &name, int size, std::optional<QColor> color)
{
    return TzIcon{materialIcon(name), size, color};
}

void TzIcon::paint(QPainter &p, const QRectF &box, const QColor &fallbackColor) const
{
    // An empty glyph draws nothing, so a null icon's pixmap stays transparent.
    if (isNull())
        return;
    p.save();
    p.setFont(materialIconFont(size));
    p.setPen(color.value_or(fallbackColor));
    p.drawText(box, Qt::AlignCenter, glyph);
    p.restore();
}

QPixmap TzIcon::pixmap(const QColor &fallbackColor, qreal dpr) const
{
    // A 24 px icon at ratio 2 gets 48 x 48 device pixels while painting in 24 x 24 logical units.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, size, size), fallbackColor);
    return pm;
}

QIcon TzIcon::toQIcon(const QColor &fallbackColor, qreal dpr) const { return QIcon(pixmap(fallbackColor, dpr)); }
