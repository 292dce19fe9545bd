#pragma once

#include <QRectF>

class QAbstractButton;
class QKeyEvent;
class QPainter;
class QWidget;

// How the kit's controls show and take the keyboard, the one way for all of them.
//
// The focus ring: a control that holds the focus draws it once its window has
// been reached by the keyboard (Tab, a shortcut, or a dialog that opened with a
// button ready for Enter), as Qt's own controls draw their focus frames.

// Whether w draws its focus ring now.
bool showsFocusRing(const QWidget *w);

// The ring: 2 px in the theme's primaryText (dark on the light theme, light on
// the dark one) just inside box, following its corners.
void paintFocusRing(QPainter &p, const QRectF &box, qreal radius);

// Draws the ring over w's whole rectangle when w shows it.
void paintFocusRingIfFocused(QPainter &p, const QWidget *w, qreal radius);

// Enter or Return (also the keypad's), without a modifier besides the keypad's.
bool isEnterKey(const QKeyEvent *event);

// Enter on a focused kit button presses it, as Space does. True when the key was
// taken.
bool pressOnEnter(QAbstractButton *button, QKeyEvent *event);
