#pragma once

class QWidget;

// Clears the keyboard focus of the window that holds widget (a tap on the
// background of a screen).
void clearFocusOf(QWidget *widget);
