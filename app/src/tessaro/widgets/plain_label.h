#pragma once

#include "tessaro/theme/text_style.h"

#include <QLabel>

// A label that shows its text as plain text whatever it contains: every text that
// comes from the backend or the user goes through one of these (a QLabel left on
// Qt::AutoText would render "<b>" as markup).
QLabel *tzPlainLabel(const QString &text, const TextStyle &style, QWidget *parent = nullptr);
