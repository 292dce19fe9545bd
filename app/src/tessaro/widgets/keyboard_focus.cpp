/*
 * Gives all kit controls one focus-ring rule and one Enter rule. showsFocusRing decides whether
 * paintFocusRingIfFocused draws the ring with paintFocusRing, and pressOnEnter uses isEnterKey to
 * recognise the key.
 */
#include "tessaro/widgets/keyboard_focus.h"

#include "tessaro/theme/tessaro_theme.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kRingWidth = 2;
}  // namespace

bool showsFocusRing(const QWidget *w)
{
    return w && w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &p, const QRectF &box, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half the pen width keeps the 2 px stroke inside box instead of clipped at its
    // edge, and the radius shrinks by the same 1 px, never below 0.
    const qreal inset = kRingWidth / 2;
    const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
    const qreal r = qMax<qreal>(0, radius - inset);
    QPainterPath path;
    path.addRoundedRect(ring, r, r);
    p.setPen(QPen(TessaroTheme::of().primaryText(), kRingWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void paintFocusRingIfFocused(QPainter &p, const QWidget *w, qreal radius)
{
    if (showsFocusRing(w))
        paintFocusRing(p, QRectF(w->rect()), radius);
}

bool isEnterKey(const QKeyEvent *event)
{
    const int key = event->key();
    // Masking out KeypadModifier lets the keypad's Enter through, while Shift+Return or Ctrl+Enter
    // return false.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool pressOnEnter(QAbstractButton *button, QKeyEvent *event)
{
    if (!isEnterKey(event) || !button->isEnabled())
        return false;
    // One press per key press: a held key repeats nothing.
    if (!event->isAutoRepeat())
        button->click();
    // Auto-repeats are accepted as well, so a held key goes no further than the button.
    event->accept();
    return true;
}
