/*
 * Makes a QLabel fixed to plain text, sets its text, then applies the style.
 */
#include "tessaro/widgets/plain_label.h"

QLabel *tzPlainLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    style.applyTo(label);
    return label;
}
