/*
 * Finds the focused widget in the given widget's window and clears its focus; a null widget does
 * nothing.
 */
#include "tessaro/widgets/clear_focus.h"

#include <QWidget>

void clearFocusOf(QWidget *widget)
{
    QWidget *focused = widget ? widget->window()->focusWidget() : nullptr;
    if (focused)
        focused->clearFocus();
}
