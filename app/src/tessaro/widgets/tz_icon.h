#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

// A glyph of the bundled Material Icons font with its size and optional colour.
struct TzIcon
{
    QString glyph{};
    int size = 24;
    std::optional<QColor> color{};

    // By ligature name ("add", "visibility_off"); unknown names give an empty icon.
    static TzIcon named(const QString &name, int size = 24, std::optional<QColor> color = std::nullopt);
    bool isNull() const { return glyph.isEmpty(); }

    void paint(QPainter &p, const QRectF &box, const QColor &fallbackColor) const;
    // The glyph drawn at its size for a screen of this pixel ratio, for a label.
    // Drawn directly rather than through QIcon::pixmap: that keeps each scaled
    // copy in the global QPixmapCache under the source's key, and every new icon
    // would add an entry no one asks for again.
    QPixmap pixmap(const QColor &fallbackColor, qreal devicePixelRatio) const;
    // A QIcon of the glyph, for Qt controls that take one (line-edit actions, tabs).
    QIcon toQIcon(const QColor &fallbackColor, qreal devicePixelRatio = 2.0) const;
};
