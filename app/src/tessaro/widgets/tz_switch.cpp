/*
 * Draws a checkable button as its caption followed by a rounded track and thumb at the right edge,
 * all in paintEvent. sizeHint and the caption drawing both use captionStyle, which falls back to
 * the theme's bodyMedium when no style was set. hitButton accepts the whole rect, so clicks on the
 * caption toggle it too.
 */
#include "tessaro/widgets/tz_switch.h"

#include "tessaro/theme/tessaro_theme.h"
#include "tessaro/widgets/keyboard_focus.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kTrackWidth = 44;
constexpr int kTrackHeight = 24;
constexpr int kThumbInset = 3;
constexpr int kRowHeight = 40;
constexpr int kGap = 16;
constexpr qreal kDisabledOpacity = 0.45;
}  // namespace

TzSwitch::TzSwitch(const QString &caption, bool checked, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(checked);
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed vertically, so the height follows sizeHint's 40.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TzSwitch::setCaption(const QString &caption)
{
    setText(caption);
    updateGeometry();
    update();
}

void TzSwitch::setCaptionStyle(const TextStyle &style)
{
    m_captionStyle = style;
    updateGeometry();
    update();
}

TextStyle TzSwitch::captionStyle() const
{
    return m_captionStyle ? *m_captionStyle : TessaroTheme::of(this).bodyMedium();
}

QSize TzSwitch::sizeHint() const
{
    const QFontMetrics fm(captionStyle().font);
    // A caption 100 px wide gives 160 x 40.
    return QSize(fm.horizontalAdvance(text()) + kGap + kTrackWidth, kRowHeight);
}

QRect TzSwitch::switchRect() const
{
    // The track hugs the right edge, centred vertically: in a 200 x 40 widget it spans x 156 to
    // 199 and y 8 to 31.
    return QRect(width() - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

void TzSwitch::paintEvent(QPaintEvent *)
{
    const TessaroTheme &theme = TessaroTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity fades everything painted after it, caption included.
    if (!isEnabled())
        p.setOpacity(kDisabledOpacity);

    const TextStyle style = captionStyle();
    p.setFont(style.font);
    p.setPen(style.colorOr(theme.primaryText()));
    const QRect track = switchRect();
    // The caption gets the width left of the track minus the gap, on one line.
    p.drawText(QRect(0, 0, track.left() - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               text());

    QPainterPath trackPath;
    trackPath.addRoundedRect(QRectF(track), kTrackHeight / 2.0, kTrackHeight / 2.0);
    p.fillPath(trackPath, isChecked() ? theme.primary() : theme.secondaryText());
    const qreal d = kTrackHeight - 2 * kThumbInset;
    // QRect::right is one less than the edge, hence the +1. The thumb is 18 px; in the 200 px
    // example it sits at x 179 when on and 159 when off.
    const qreal x = isChecked() ? track.right() + 1 - kThumbInset - d : track.left() + kThumbInset;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + kThumbInset, d, d));
    // The focus ring goes around the track only.
    if (showsFocusRing(this))
        paintFocusRing(p, QRectF(track), kTrackHeight / 2.0);
}
