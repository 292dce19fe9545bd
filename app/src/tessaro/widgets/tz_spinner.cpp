/*
 * Draws a 270 degree arc that a 16 ms QTimer advances by 8 degrees per tick, running only while
 * the widget is shown.
 */
#include "tessaro/widgets/tz_spinner.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QPainter>

TzSpinner::TzSpinner(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 8 degrees every 16 ms is about 500 degrees per second; a full turn takes 45 ticks.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void TzSpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TzSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box shrinks by the stroke so the round caps stay inside: a 23 x 23 spinner with stroke
    // 2.5 draws in a 20.5 square with 1.25 on each side.
    const qreal side = qMin(width(), height()) - m_stroke;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // An invalid (unset) colour falls back to the theme's primary.
    QPen pen(m_color.isValid() ? m_color : TessaroTheme::of(this).primary(), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Angles are in 1/16 degree; a 270 degree arc that turns.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

// Stopping the timer when hidden means a hidden spinner schedules no repaints.
void TzSpinner::showEvent(QShowEvent *) { m_timer.start(); }
void TzSpinner::hideEvent(QHideEvent *) { m_timer.stop(); }
