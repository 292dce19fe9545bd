/*
 * Paints one line of text at the largest whole pixel size that fits the widget's width, then
 * elides whatever still does not fit. The fitted size and the shown text are worked out again from
 * the current width on each paint. setText and setTextStyle also call updateGeometry, because
 * sizeHint depends on the text and font.
 */
#include "tessaro/widgets/auto_size_text.h"

#include <QFontMetricsF>
#include <QPainter>

AutoSizeText::AutoSizeText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text), m_font(font())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AutoSizeText::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void AutoSizeText::setTextStyle(const TextStyle &style)
{
    m_font = style.font;
    m_color = style.color;
    updateGeometry();
    update();
}

int AutoSizeText::fittedFontSize() const
{
    QFont f = m_font;
    // A font set without a pixel size starts the search at 14 px. With a 20 px font and a minimum
    // of 12, the loop tries 20, 19 and so on, and returns 12 if nothing wider fits.
    int size = m_font.pixelSize() > 0 ? m_font.pixelSize() : 14;
    const int floor = qMin(m_minSize, size);
    for (; size > floor; --size) {
        f.setPixelSize(size);
        if (QFontMetricsF(f).horizontalAdvance(m_text) <= width())
            break;
    }
    return size;
}

QString AutoSizeText::shownText() const
{
    QFont f = m_font;
    f.setPixelSize(fittedFontSize());
    return QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width());
}

QSize AutoSizeText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    // The hint measures the text at the unshrunk font, so a layout is offered the full natural
    // width.
    return QSize(qCeil(fm.horizontalAdvance(m_text)), qCeil(fm.height()));
}

QSize AutoSizeText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void AutoSizeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = m_font;
    f.setPixelSize(fittedFontSize());
    p.setFont(f);
    p.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    p.drawText(rect(), int(m_align | Qt::TextSingleLine), shownText());
}
