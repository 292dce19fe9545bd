#pragma once

#include <QColor>
#include <QIcon>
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
    // A QIcon of the glyph, for Qt controls that take one (line-edit actions, tabs).
    QIcon toQIcon(const QColor &fallbackColor, qreal devicePixelRatio = 2.0) const;
};
